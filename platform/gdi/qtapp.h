#pragma once

class QApplication;

namespace platform {

// Returns the process's QApplication, starting one on first use when the process has none.
QApplication* EnsureQtApplication();

}  // namespace platform
