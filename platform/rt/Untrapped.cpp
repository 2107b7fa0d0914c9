// Default treatment of untrapped run-time errors.
#include "rt/Untrapped.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace rt {

namespace {

std::mutex gPresenterMutex;
UntrappedErrorPresenter gPresenter;

}  // namespace

void SetUntrappedErrorPresenter(UntrappedErrorPresenter presenter) {
    std::lock_guard lock(gPresenterMutex);
    gPresenter = std::move(presenter);
}

void ReportUntrapped(const Error& error) {
    const std::string text =
        "Run-time error '" + std::to_string(error.Number()) + "':\n\n" + error.Description() + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);

    UntrappedErrorPresenter presenter;
    {
        std::lock_guard lock(gPresenterMutex);
        presenter = gPresenter;
    }
    if (presenter) {
        try {
            presenter(error);
        } catch (...) {
            // The process ends anyway; the text is already on standard error.
        }
    }
    // The failure may have left objects half-changed, so no destructors or exit handlers run; only the
    // buffered output is written out.
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace rt
