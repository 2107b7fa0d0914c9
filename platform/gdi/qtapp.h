#pragma once

class QApplication;

namespace platform {

// Returns the process's QApplication, starting one on first use when the process has none.
QApplication* EnsureQtApplication();

// Runs `hook` once, right after EnsureQtApplication makes the application object: the layers above (the form
// toolkit's style) set up what every window of an application started here needs, without this layer
// knowing them.
void SetQtApplicationStartHook(void (*hook)());

}  // namespace platform
