// The hyperlink label at rest under the pointer: a form with one label on its own X server (Xvfb), the
// pointer moved onto the label by xdotool so that its highlight timer polls, and the CPU time the form's
// process spends over a window of idle seconds, against the same form with the pointer on the form beside
// the label (x_nohover), and against the same form with the pointer beside the label and a bare Qt timer at
// the period the label's timer ticks at, doing nothing (x_bare_timer): what waking up alone costs. Every
// side runs the program's own message loop. cpu_percent is the share of one core the process used.
//
//   build/bench/hyperlink_bench --benchmark_repetitions=5
#include "updatelib/pucHyperlinkLabel.h"

#include <forms/Form.h>
#include <forms/MessageLoop.h>
#include <forms/UserControl.h>

#include <QApplication>
#include <QTimer>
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

// The form's process: shows the form at the screen's top-left corner, prints a point on the label and one
// on the form beside it, and runs the program's message loop until it is killed.
int ShowForm(bool bareTimer) {
    auto form = rt::New<frmHover>();
    form->Show();
    QTimer bare;  // after the form, which starts the application
    if (bareTimer) {
        QObject::connect(&bare, &QTimer::timeout, [] {});
        bare.start(10);  // the platform's shortest timer period, at which the label's 1 ms timer ticks
    }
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

// CPU time of all the process's threads so far, in seconds: the nanoseconds each thread ran
// (/proc/PID/task/TID/schedstat, first field), as perf's task-clock counts them; the clock ticks of
// /proc/PID/stat are too coarse for a process that wakes for a few microseconds at a time.
double CpuSeconds(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    unsigned long long ns = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ran = 0;
        if (in >> ran) ns += ran;
    }
    return static_cast<double>(ns) / 1e9;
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
    if (!d.Ready()) {
        state.SkipWithError("no Xvfb, xdotool or form");
        return;
    }
    for (auto _ : state) {
        // Across the label first, so that each run starts from the same state.
        d.PointAt(d.beside);
        d.PointAt(d.on);
        if (!hover) d.PointAt(d.beside);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double before = CpuSeconds(d.form);
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const double used = CpuSeconds(d.form) - before;
        state.SetIterationTime(used);
        state.counters["cpu_percent"] = used / kIdleSeconds * 100;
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
