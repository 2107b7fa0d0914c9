#include "forms/MessageLoop.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "forms/Form.h"
#include "forms/qtapp.h"

namespace forms {

void RunMessageLoop() {
    platform::EnsureQtApplication();
    if (LoadedForms().empty()) return;
    QEventLoop loop;
    // Forms unload from their own handlers at any depth; the loop looks after each round of events.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&loop] {
        if (LoadedForms().empty()) loop.quit();
    });
    watch.start(20);
    loop.exec();
}

}  // namespace forms
