// Driving the library's windows from a test: steps that run inside a window's modal show, clicks through
// the toolkit's own event dispatch, the close box, and counting a widget's paints.
#pragma once
#include "forms/Form.h"

#include "errorlib/tests/Settings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace drive {

// Runs `step` once `form`'s window is shown (checked every 5 ms, for at most 20 s).
inline void WhenShown(forms::Form& form, std::function<void()> step) {
    auto* timer = new QTimer;
    auto left = std::make_shared<int>(4000);
    QObject::connect(timer, &QTimer::timeout, [timer, &form, step, left] {
        bool shown = form.IsLoaded() && form.Window() && form.Window()->isVisible();
        if (!shown && --*left > 0) return;
        timer->stop();
        timer->deleteLater();
        if (shown) step();
    });
    timer->start(5);
}

// A click as the user makes it: through the widget, so the toolkit's dispatch runs the handler.
inline void Click(forms::Control& control) {
    static_cast<QAbstractButton*>(control.Widget())->click();
}

// Counts the paints a widget gets, once installed as its event filter.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

inline void CloseBox(forms::Form& form) {
    form.Window()->close();
}

}  // namespace drive
