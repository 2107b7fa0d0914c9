// Window handle table.
#include "forms/WindowTable.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <unordered_map>

namespace forms::detail {

namespace {

// Above the desktop window's fixed handle, and well below 2^31 so handles stay positive as 32-bit values.
constexpr uint32_t kFirstHandle = 0x20004;
constexpr char kHandleProperty[] = "kesmoHwnd";

struct Table {
    uint32_t next = kFirstHandle;
    std::unordered_map<uint32_t, QPointer<QWidget>> widgets;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

HWND HwndOf(QWidget* widget) {
    if (!widget) return nullptr;
    const QVariant known = widget->property(kHandleProperty);
    if (known.isValid()) return reinterpret_cast<HWND>(static_cast<uintptr_t>(known.toUInt()));
    Table& table = TheTable();
    const uint32_t handle = table.next;
    table.next += 4;
    if (table.next >= 0x7FFFFFF0u) table.next = kFirstHandle;  // never reached in practice
    table.widgets[handle] = widget;
    widget->setProperty(kHandleProperty, handle);
    QObject::connect(widget, &QObject::destroyed, [handle] { TheTable().widgets.erase(handle); });
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}

QWidget* WidgetOf(HWND hwnd) {
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
    Table& table = TheTable();
    auto it = table.widgets.find(handle);
    return it == table.widgets.end() ? nullptr : it->second.data();
}

}  // namespace forms::detail
