// What the windows show, read from Qt: the control with the keyboard focus, the order Tab walks, the
// pointer over every window.
#pragma once
#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <optional>
#include <vector>

#include "forms/Form.h"

namespace formstate {

// The form's control whose widget has the focus or holds the widget that has it; nullptr when the focus
// is on no control of the form.
inline forms::Control* FocusedControl(forms::Form& form) {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        for (forms::Control* c : form.Controls())
            if (c->Widget() == w) return c;
    return nullptr;
}

// The form's controls that Tab stops at, in the order of the window's focus chain.
inline std::vector<forms::Control*> TabChain(forms::Form& form) {
    std::vector<forms::Control*> chain;
    QWidget* window = form.Window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        for (forms::Control* c : form.Controls())
            if (c->Widget() == w) chain.push_back(c);
    }
    return chain;
}

// The pointer set over every window (Screen.MousePointer), or nothing for each window's own.
inline std::optional<Qt::CursorShape> ScreenPointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor) return std::nullopt;
    return cursor->shape();
}

}  // namespace formstate
