// A Qt application (offscreen) on the calling thread for the length of one benchmark run: while it exists,
// a fetch made on this thread waits the way a program with windows has it wait, in the window events' loop
// (the forms toolkit's pump), with its slices, deadline and abort. Link platform-ui.
#pragma once
#include <QApplication>

#include <cstdlib>
#include <memory>

#include "gdi/qtapp.h"

namespace benchwindows {

class WindowThread {
  public:
    WindowThread() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        mApp = std::make_unique<QApplication>(mArgc, mArgv);
        // The toolkit takes this application as the process's own, so its pump is the one installed.
        if (platform::EnsureQtApplication() != mApp.get()) std::abort();
        QApplication::processEvents();
    }

  private:
    int mArgc = 1;
    char mName[6] = "bench";
    char* mArgv[2] = {mName, nullptr};
    std::unique_ptr<QApplication> mApp;
};

}  // namespace benchwindows
