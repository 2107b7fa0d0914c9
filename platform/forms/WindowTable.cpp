// Window handle table.
#include "forms/WindowTable.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <unordered_map>

namespace forms::detail {

namespace {

// Above the desktop window's fixed handle, and well below 2^31 so handles stay positive as 32-bit values.
constexpr uint32_t kFirstHandle = 0x20004;

struct Table {
    uint32_t next = kFirstHandle;
    std::unordered_map<uint32_t, QPointer<QWidget>> widgets;
    // Both ways, because polling timers ask a widget's handle many times a second.
    std::unordered_map<const QWidget*, uint32_t> handles;
};

Table& TheTable() {
    static Table table;
    return table;
}

}  // namespace

HWND HwndOf(QWidget* widget) {
    if (!widget) return nullptr;
    Table& table = TheTable();
    if (auto known = table.handles.find(widget); known != table.handles.end())
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(known->second));
    const uint32_t handle = table.next;
    table.next += 4;
    if (table.next >= 0x7FFFFFF0u) table.next = kFirstHandle;  // never reached in practice
    table.widgets[handle] = widget;
    table.handles[widget] = handle;
    // Erased while the widget is still being destroyed, before its address can be given to another.
    QObject::connect(widget, &QObject::destroyed, [handle, widget] {
        TheTable().widgets.erase(handle);
        TheTable().handles.erase(widget);
    });
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
}

QWidget* WidgetOf(HWND hwnd) {
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
    Table& table = TheTable();
    auto it = table.widgets.find(handle);
    return it == table.widgets.end() ? nullptr : it->second.data();
}

}  // namespace forms::detail
