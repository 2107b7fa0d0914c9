// List boxes over QListWidget, and the list they share with combo boxes.
#include "forms/ListBox.h"

#include <QListWidget>

#include "forms/Internal.h"
#include "rt/Error.h"

namespace forms {

Control::DesignDefaults ListControl::Defaults() const {
    return {.borderStyle = 1, .windowColours = true};
}

std::string ListControl::Caption() {
    return Text();
}

void ListControl::AddItem(const std::string& item, int32_t index) {
    LiveWidget();
    if (index > Count()) rt::Raise(rt::errInvalidProcedureCall);
    InsertItem(index < 0 ? Count() : index, item);
}

void ListControl::RemoveItem(int32_t index) {
    if (index < 0 || index >= ListCount()) rt::Raise(rt::errInvalidProcedureCall);
    RemoveAt(index);
}

int32_t ListControl::ListCount() {
    LiveWidget();
    return Count();
}

void ListControl::SetListIndex(int32_t index) {
    if (index < -1 || index >= ListCount()) rt::Raise(rt::errInvalidPropertyValue);
    SetCurrent(index);
}

ListBox::ListBox(Form* form, std::string name, int16_t index)
    : ListControl(form, ControlKind::ListBox, std::move(name), index) {}

QWidget* ListBox::CreateWidget(QWidget* parent) {
    return new QListWidget(parent);
}

void ListBox::ConnectEvents(QWidget* w) {
    auto* list = static_cast<QListWidget*>(w);
    QObject::connect(list, &QListWidget::currentRowChanged, w, Fire(Click));
    QObject::connect(list, &QListWidget::itemDoubleClicked, w, Fire(DblClick));
}

std::string ListBox::Text() {
    auto* list = static_cast<QListWidget*>(LiveWidget());
    return list->currentItem() ? list->currentItem()->text().toStdString() : std::string();
}

void ListBox::SetText(const std::string&) {
    LiveWidget();
}

void ListBox::InsertItem(int32_t index, const std::string& item) {
    static_cast<QListWidget*>(Widget())->insertItem(index, QString::fromStdString(item));
}

void ListBox::RemoveAt(int32_t index) {
    delete static_cast<QListWidget*>(Widget())->takeItem(index);
}

void ListBox::ClearItems() {
    static_cast<QListWidget*>(Widget())->clear();
}

int32_t ListBox::Count() {
    return static_cast<QListWidget*>(Widget())->count();
}

int32_t ListBox::Current() {
    return static_cast<QListWidget*>(Widget())->currentRow();
}

void ListBox::SetCurrent(int32_t index) {
    static_cast<QListWidget*>(Widget())->setCurrentRow(index);
}

std::string ListBox::ItemText(int32_t index) {
    return static_cast<QListWidget*>(Widget())->item(index)->text().toStdString();
}

}  // namespace forms
