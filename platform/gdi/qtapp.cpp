// Qt's application object for processes that have none (console programs and tests that create a
// component which draws or shows a window).
#include "gdi/qtapp.h"

#include <QApplication>

#include <cstdlib>

#include "core/StartHeap.h"

namespace platform {

namespace {
void (*startHook)() = nullptr;
}  // namespace

void SetQtApplicationStartHook(void (*hook)()) {
    startHook = hook;
}

QApplication* EnsureQtApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (QCoreApplication::instance()) return nullptr;  // a non-widget host: nothing we can draw with
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's start (fonts, the platform plugin) and the first window take a few MiB of heap.
    [[maybe_unused]] static const bool grown = GrowHeapForStart(size_t(8) << 20);
    static int argc = 1;
    static char name[] = "kesmo";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        if (startHook) startHook();
        return made;
    }();
    return app;
}

}  // namespace platform
