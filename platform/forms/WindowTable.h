// Window handles: small numbers from a table, one per widget that was asked for its handle.
#pragma once
#include <windef.h>

class QWidget;

namespace forms::detail {

// The widget's handle, given on first request and dropped when the widget is destroyed.
HWND HwndOf(QWidget* widget);
// The live widget behind a handle; nullptr for an unknown or destroyed one.
QWidget* WidgetOf(HWND hwnd);

}  // namespace forms::detail
