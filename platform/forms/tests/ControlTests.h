// What the control tests share: the error number a call raises, and PNG pictures of what they show.
#pragma once
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <functional>

#include "rt/Error.h"

namespace controltests {

// The run-time error number a call raises; 0 when it raises none.
inline int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

// Saves the widget as <name>.png in the folder KESMO_SHOTS names, when it is set.
inline void Shot(QWidget* w, const char* name) {
    if (const char* dir = std::getenv("KESMO_SHOTS")) w->grab().save(QString(dir) + "/" + name + ".png");
}

}  // namespace controltests
