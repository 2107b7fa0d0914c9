// List boxes: a list of texts, the chosen one (ListIndex, -1 for none) and its text; Click when the
// choice changes, DblClick on an item. ListControl holds the list and its events.
//
//   forms::ListBox lstFiles{this, "lstFiles"};
//   lstFiles.AddItem("setup.log");                 // at the end; AddItem(text, index) inserts
//   lstFiles.SetListIndex(0);
//   std::string chosen = lstFiles.Text();          // the chosen item's text
#pragma once
#include "forms/Control.h"

namespace forms {

// The items of a ListBox.
class ListControl : public Control {
  public:
    using Control::Control;
    std::string Caption() override;  // the text: the chosen item's, or the combo box's field
    void AddItem(const std::string& item, int32_t index = -1);  // 5 beyond the end
    void RemoveItem(int32_t index);                             // 5 outside the list
    int32_t ListCount();
    void SetListIndex(int32_t index);  // 380 outside -1 .. ListCount - 1

  protected:
    DesignDefaults Defaults() const override;
    // The widget's own list, called with the window loaded and indexes checked.
    virtual void InsertItem(int32_t index, const std::string& item) = 0;
    virtual void RemoveAt(int32_t index) = 0;
    virtual void ClearItems() = 0;
    virtual int32_t Count() = 0;
    virtual int32_t Current() = 0;
    virtual void SetCurrent(int32_t index) = 0;
    virtual std::string ItemText(int32_t index) = 0;
};

class ListBox : public ListControl {
  public:
    ListBox(Form* form, std::string name, int16_t index = -1);
    std::string Text() override;
    void SetText(const std::string& value) override;  // ignored: a list box's text is its choice

  protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void ConnectEvents(QWidget* widget) override;
    void InsertItem(int32_t index, const std::string& item) override;
    void RemoveAt(int32_t index) override;
    void ClearItems() override;
    int32_t Count() override;
    int32_t Current() override;
    void SetCurrent(int32_t index) override;
    std::string ItemText(int32_t index) override;
};

}  // namespace forms
