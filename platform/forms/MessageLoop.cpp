#include "forms/MessageLoop.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include "forms/Form.h"
#include "forms/Internal.h"
#include "gdi/qtapp.h"

namespace forms {
namespace {

// The program's loop while it runs. Told when the last form goes instead of looking at every round of
// events, so an idle program is woken by nothing of ours.
QPointer<QEventLoop> gProgramLoop;

}  // namespace

void LastFormUnloaded() {
    // Forms unload from their own handlers at any depth; the loop ends when it has control again, and
    // goes on if a form was loaded by then.
    if (gProgramLoop) gProgramLoop->quit();
}

void RunMessageLoop() {
    platform::EnsureQtApplication();
    QEventLoop loop;
    gProgramLoop = &loop;
    while (!LoadedForms().empty()) loop.exec();
    gProgramLoop = nullptr;
}

}  // namespace forms
