#include "errorlib/Reporting.h"

#include <utility>
#include <vector>

namespace orbalt {

namespace {
thread_local int tReports = 0;
thread_local std::vector<std::function<void()>> tAfterReports;
const WindowsPart* gWindows = nullptr;
}  // namespace

Reporting::Reporting() : mNested(tReports > 0) {
    ++tReports;
}

Reporting::~Reporting() {
    // The last report of this thread has ended: what waited for it runs next.
    if (--tReports > 0 || tAfterReports.empty()) return;
    for (const auto& Then : std::exchange(tAfterReports, {})) Then();
}

int ReportsInProgress() {
    return tReports;
}

void AfterReports(std::function<void()> Then) {
    tAfterReports.push_back(std::move(Then));
}

void InstallWindows(const WindowsPart& Part) {
    static const WindowsPart Installed = Part;
    gWindows = &Installed;
}

const WindowsPart* Windows() {
    return gWindows;
}

}  // namespace orbalt
