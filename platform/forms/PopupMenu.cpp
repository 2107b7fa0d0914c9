#include "forms/PopupMenu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>

#include "forms/qtapp.h"

namespace forms {

namespace {
PopupMenuHook gHook;
}

void SetPopupMenuHook(PopupMenuHook hook) {
    gHook = std::move(hook);
}

int32_t ShowPopupMenu(const std::vector<PopupEntry>& entries) {
    if (gHook) return gHook(entries);
    platform::EnsureQtApplication();
    // Nobody can pick an entry on the offscreen platform: the menu is dismissed at once.
    if (QGuiApplication::platformName() == "offscreen") return -1;
    QMenu menu;
    std::vector<QAction*> actions;
    for (const PopupEntry& entry : entries) {
        if (entry.Caption == "-") {
            actions.push_back(menu.addSeparator());
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(entry.Caption));
        action->setEnabled(entry.Enabled);
        actions.push_back(action);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == chosen) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace forms
