// The hyperlink label at rest under the pointer: a form with one label on its own X server (Xvfb), the
// pointer moved onto the label by xdotool so that its highlight timer polls, and the CPU time the form's
// process spends over a window of idle seconds, against the same form with the pointer on the form beside
// the label (x_nohover), and against the same form with the pointer beside the label and a bare Qt timer
// doing nothing at the period the label's timer ticks at, on the same clock ticks (x_bare_timer): what
// waking up alone costs; the bare timer's process is also measured in the very seconds of each hover run
// (x_bare_same_time, steadier on a busy machine). Every side runs the program's own message loop.
// cpu_percent is the share of one core the process used, wakes_per_s how often its threads ran.
//
//   build/bench/hyperlink_bench --benchmark_repetitions=5
#include "updatelib/pucHyperlinkLabel.h"

#include <forms/Form.h>
#include <forms/MessageLoop.h>
#include <forms/TimerClock.h>
#include <forms/UserControl.h>

#include <QApplication>
#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/MedianRatio.h"

extern char** environ;

namespace {

constexpr int kIdleSeconds = 10;

class frmHover : public forms::Form {
  public:
    forms::UserControlSite<pucHyperlinkLabel> hypLink{this, "hypLink"};

  protected:
    void Design() override {
        SetClientSize(6000, 2700);
        SetFont({"Tahoma", 8.25f});
        hypLink.Move(600, 600, 4500, 285);
        hypLink.SetProperties({{"caption", "No profile? Click here to create one"},
                               {"command", "https://www.kesmo.example/profile"}});
    }
};

// A bare Qt timer ticking as the label's 1 ms timer does, once at every clock tick (1/64 s of the steady
// clock): Qt timers count whole milliseconds, so it is set at each tick for the next one.
class BareClockTimer : public QObject {
  public:
    BareClockTimer() { Arm(); }

  protected:
    void timerEvent(QTimerEvent*) override { Arm(); }

  private:
    void Arm() {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto next = (now / forms::kClockTick + 1) * forms::kClockTick;
        timer.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()),
                    Qt::PreciseTimer, this);
    }
    QBasicTimer timer;
};

// The form's process: shows the form at the screen's top-left corner, prints a point on the label and one
// on the form beside it, and runs the program's message loop until it is killed.
int ShowForm(bool bareTimer) {
    auto form = rt::New<frmHover>();
    form->Show();
    std::unique_ptr<BareClockTimer> bare;  // after the form, which starts the application
    if (bareTimer) bare = std::make_unique<BareClockTimer>();
    QWidget* window = form->Window();
    window->move(0, 0);
    QWidget* surface = form->hypLink.Widget();
    for (int i = 0; i < 50; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    const QPoint on = surface->mapToGlobal(QPoint(surface->width() / 4, surface->height() / 2));
    const QPoint beside = window->mapToGlobal(QPoint(window->width() / 2, window->height() - 10));
    std::printf("%d %d %d %d\n", on.x(), on.y(), beside.x(), beside.y());
    std::fflush(stdout);
    forms::RunMessageLoop();  // the program's own loop, as the product runs it
    return 0;
}

pid_t Spawn(const std::vector<std::string>& args, int outFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// CPU time of all the process's threads so far, in seconds, and how many times they went to sleep: the
// nanoseconds each thread ran and its count of timeslices (/proc/PID/task/TID/schedstat, first and third
// fields), as perf's task-clock counts them; the clock ticks of /proc/PID/stat are too coarse for a process
// that wakes for a few microseconds at a time.
struct Usage {
    double seconds = 0;
    unsigned long long slices = 0;
};
Usage UsageOf(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    Usage usage;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ran = 0, waited = 0, slices = 0;
        if (in >> ran >> waited >> slices) {
            usage.seconds += static_cast<double>(ran) / 1e9;
            usage.slices += slices;
        }
    }
    return usage;
}

struct Display {
    explicit Display(bool bareTimer) {
        int fds[2];
        if (pipe(fds) != 0) return;
        server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp"});
        close(fds[1]);
        const std::string number = ReadLine(fds[0]);
        close(fds[0]);
        if (number.empty()) return;
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (pipe(fds) != 0) return;
        form = Spawn({"/proc/self/exe", bareTimer ? "--show-form-bare-timer" : "--show-form"}, fds[1]);
        close(fds[1]);
        std::istringstream(ReadLine(fds[0])) >> on[0] >> on[1] >> beside[0] >> beside[1];
        close(fds[0]);
    }
    ~Display() {
        for (pid_t pid : {form, server})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    bool Ready() const { return form > 0 && on[0] > 0; }

    void PointAt(const int xy[2]) {
        setenv("DISPLAY", display.c_str(), 1);
        pid_t mover = Spawn({"xdotool", "mousemove", std::to_string(xy[0]), std::to_string(xy[1])});
        if (mover > 0) waitpid(mover, nullptr, 0);
    }

    std::string display;
    pid_t server = -1, form = -1;
    int on[2] = {0, 0}, beside[2] = {0, 0};
};

Display& Shared(bool bareTimer) {
    static Display form(false), withBareTimer(true);
    return bareTimer ? withBareTimer : form;
}

void Idle(benchmark::State& state, bool hover, bool bareTimer = false) {
    Display& d = Shared(bareTimer);
    // The bare timer's process ticks all the time: measured in the same seconds as the hover too, the two
    // see the same load on the machine (x_bare_same_time).
    Display& bare = Shared(true);
    if (!d.Ready() || !bare.Ready()) {
        state.SkipWithError("no Xvfb, xdotool or form");
        return;
    }
    for (auto _ : state) {
        // Across the label first, so that each run starts from the same state.
        d.PointAt(d.beside);
        d.PointAt(d.on);
        if (!hover) d.PointAt(d.beside);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Usage before = UsageOf(d.form), bareBefore = UsageOf(bare.form);
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const Usage after = UsageOf(d.form), bareAfter = UsageOf(bare.form);
        const double used = after.seconds - before.seconds;
        state.SetIterationTime(used);
        state.counters["cpu_percent"] = used / kIdleSeconds * 100;
        state.counters["wakes_per_s"] = static_cast<double>(after.slices - before.slices) / kIdleSeconds;
        if (hover) state.counters["x_bare_same_time"] = used / (bareAfter.seconds - bareBefore.seconds);
    }
}

void BM_IdleHover(benchmark::State& state) {
    Idle(state, true);
}
BENCHMARK(BM_IdleHover)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleNoHover(benchmark::State& state) {
    Idle(state, false);
}
BENCHMARK(BM_IdleNoHover)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleBareTimer(benchmark::State& state) {
    Idle(state, false, true);
}
BENCHMARK(BM_IdleBareTimer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--show-form") return ShowForm(false);
    if (argc > 1 && std::string(argv[1]) == "--show-form-bare-timer") return ShowForm(true);
    return benchratio::Main(argc, argv,
                            {{"BM_IdleHover", "BM_IdleNoHover", "x_nohover"},
                             {"BM_IdleHover", "BM_IdleBareTimer", "x_bare_timer"}});
}
