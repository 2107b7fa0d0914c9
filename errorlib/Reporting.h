// Reports on any thread, as the core sees them: the report in progress on this thread (for the nested-error
// rule), and the part the windows library plays when it is there (the dialog of a report with the user).
// Without it every report is made without windows.
#pragma once
#include "errorlib/ErrorReport.h"

#include <rt/Object.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DiagnosisClient;

namespace orbalt {

// Marks a report in progress on this thread for its lifetime; an error raised while one is (a timer, a
// handler, the events of a dialog) is nested in it. A report of another thread never is.
class Reporting {
  public:
    Reporting();
    ~Reporting();
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;
    bool Nested() const { return mNested; }

  private:
    bool mNested;
};

// The reports in progress on this thread.
int ReportsInProgress();
// Runs `Then` on this thread once its last report in progress has ended (in the order given).
void AfterReports(std::function<void()> Then);

// One report with the user at the windows. The windows library opens it; its turn at the windows is kept
// until the object ends.
class ReportWindows {
  public:
    virtual ~ReportWindows() = default;
    // The dialog on the thread that owns the windows; the answer is left in Report.Action. `Owner` is the
    // object that carries the report.
    virtual void Converse(ErrorReport& Report, rt::Object& Owner, ErrorPanel Panel,
                          DiagnosisClient& Client) = 0;
    // Unloads every window of the library.
    virtual void Unload() = 0;
};

// What the windows library installs when it is linked in.
struct WindowsPart {
    std::unique_ptr<ReportWindows> (*Open)();
    // True on the thread that owns the windows: its objects stay to the end of the process.
    bool (*IsWindowThread)();
};
void InstallWindows(const WindowsPart& Part);
// The installed part, or nullptr.
const WindowsPart* Windows();

}  // namespace orbalt
