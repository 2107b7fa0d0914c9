// The environment of a desktop session or a build runner for the length of one benchmark run: `count` more
// variables (160 or so in all with a shell's own), their names spread over the letters as real ones are
// (XDG_..., LC_..., GTK_..., a few lower-case ones). A fetch reads the proxy variables at each send, so its
// cost grows with the environment; the bare fetch is given its proxy and reads none.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

namespace benchenv {

class DesktopEnvironment {
  public:
    explicit DesktopEnvironment(int count = 120) {
        static const char* const kStems[] = {
            "XDG_DATA_DIRS", "LC_MEASUREMENT", "GTK_MODULES",  "DBUS_SESSION", "SSH_AGENT_PID",
            "PATH_EXTRA",    "QT_IM_MODULE",   "LANGUAGE",     "HISTCONTROL",  "NVM_DIR",
            "KDE_FULL",      "ANDROID_HOME",   "JAVA_HOME",    "MANPATH",      "GNOME_SHELL",
            "CI_JOB",        "RUNNER_TEMP",    "TERM_PROGRAM", "USER_ID",      "hostname",
            "npm_config",    "ELECTRON_RUN",   "WAYLAND_SOCK", "OLDPWD_SAVED"};
        for (int i = 0; i < count; ++i) {
            const std::string name =
                std::string(kStems[i % (sizeof kStems / sizeof *kStems)]) + "_BENCH_" + std::to_string(i);
            setenv(name.c_str(), "/usr/local/share:/usr/share:/var/lib/snapd/desktop", 1);
            mNames.push_back(name);
        }
    }
    ~DesktopEnvironment() {
        for (const std::string& name : mNames) unsetenv(name.c_str());
    }
    DesktopEnvironment(const DesktopEnvironment&) = delete;
    DesktopEnvironment& operator=(const DesktopEnvironment&) = delete;

  private:
    std::vector<std::string> mNames;
};

}  // namespace benchenv
