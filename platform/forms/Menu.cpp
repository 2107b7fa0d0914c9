// Menus: entries kept as windowless controls, shown through a QMenu built when it pops up.
#include "forms/Menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "forms/Form.h"
#include "forms/Internal.h"

namespace forms {

namespace {

std::optional<QPoint> gKeyboardMenuPoint;
bool gKeyboardMenuShown = false;

// Fills a pop-up with the visible entries under `menu`; records which action stands for which entry.
void Fill(QMenu* popup, Menu& menu, std::vector<std::pair<QAction*, Menu*>>& actions) {
    for (Menu* entry : menu.Entries()) {
        if (!entry->Visible()) continue;
        const std::string caption = entry->Caption();
        if (caption == "-") {
            popup->addSeparator();
            continue;
        }
        const std::vector<Menu*> below = entry->Entries();
        if (!below.empty()) {
            QMenu* sub = popup->addMenu(QString::fromStdString(caption));
            sub->setEnabled(entry->Enabled());
            Fill(sub, *entry, actions);
            continue;
        }
        QAction* action = popup->addAction(QString::fromStdString(caption));
        action->setEnabled(entry->Enabled());
        actions.emplace_back(action, entry);
    }
}

}  // namespace

Menu::Menu(Form* form, std::string name, int16_t index, Menu* parent)
    : Control(form, ControlKind::Menu, std::move(name), index), mParent(parent) {}

QWidget* Menu::CreateWidget(QWidget*) {
    return nullptr;
}

std::vector<Menu*> Menu::Entries() const {
    std::vector<Menu*> out;
    for (Control* c : Parent().Controls())
        if (auto* m = dynamic_cast<Menu*>(c); m && m->mParent == this) out.push_back(m);
    return out;
}

void SetKeyboardMenuPoint(std::optional<QPoint> global) {
    gKeyboardMenuPoint = global;
    gKeyboardMenuShown = false;
}

bool KeyboardMenuShown() {
    return gKeyboardMenuShown;
}

std::optional<QPoint> KeyboardMenuPoint() {
    return gKeyboardMenuPoint;
}

void PopupMenu(Form& form, Menu& menu, int32_t Flags, float X, float Y) {
    form.Load();
    if (menu.Click) Dispatch(menu.Click);
    QMenu popup(form.Window());
    std::vector<std::pair<QAction*, Menu*>> actions;
    Fill(&popup, menu, actions);
    if (popup.actions().isEmpty()) return;
    QPoint at = KeyboardMenuPoint().value_or(QCursor::pos());
    if (gKeyboardMenuPoint) gKeyboardMenuShown = true;
    if (X >= 0 && Y >= 0)
        at = form.Window()->mapToGlobal(
            QPoint(ToPixels(static_cast<int32_t>(X)), ToPixels(static_cast<int32_t>(Y))));
    const int width = popup.sizeHint().width();
    if (Flags & vbPopupMenuCenterAlign)
        at.rx() -= width / 2;
    else if (Flags & vbPopupMenuRightAlign)
        at.rx() -= width;
    // The chosen action as the pop-up reports it, also for one triggered by code while it is open.
    QAction* chosen = nullptr;
    QObject::connect(&popup, &QMenu::triggered, &popup, [&](QAction* action) {
        chosen = action;
        popup.close();
    });
    TraceKeys("popup " + menu.Name());
    popup.exec(at);
    TraceKeys("popup closed");
    for (const auto& [action, entry] : actions)
        if (action == chosen && entry->Click) {
            auto handler = entry->Click;
            Dispatch(handler);
        }
}

}  // namespace forms
