/*
 * Answers window-thread questions from the Qt application instance alone: without one there is no
 * window thread, and posted work runs as a queued call on the application object's thread.
 */
#include "forms/WindowThread.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace forms {

bool HasWindowThread() {
    return QCoreApplication::instance() != nullptr;
}

bool IsWindowThread() {
    const QCoreApplication* App = QCoreApplication::instance();
    return App && App->thread() == QThread::currentThread();
}

bool PostToWindowThread(std::function<void()> Work) {
    QCoreApplication* App = QCoreApplication::instance();
    if (!App) return false;
    QMetaObject::invokeMethod(App, std::move(Work), Qt::QueuedConnection);
    return true;
}

}  // namespace forms
