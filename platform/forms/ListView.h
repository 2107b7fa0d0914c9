// The list view in report view: column headers, rows with sub-items, tick boxes, small icons from an image
// list, bold and coloured rows, the control's own text sort, and the list-view messages of commctrl.h
// answered through SendMessageA on its hWnd. Rows and columns belong to the loaded form: a new Load
// starts from the design again.
#pragma once
#include <olectl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Control.h"
#include "forms/ImageList.h"
#include "rt/Object.h"

class QTreeView;

namespace forms {

class ListView;
struct ListViewState;

// View, SortOrder and column Alignment values.
constexpr int32_t lvwIcon = 0;
constexpr int32_t lvwSmallIcon = 1;
constexpr int32_t lvwList = 2;
constexpr int32_t lvwReport = 3;
constexpr int32_t lvwAscending = 0;
constexpr int32_t lvwDescending = 1;
constexpr int32_t lvwColumnLeft = 0;
constexpr int32_t lvwColumnRight = 1;
constexpr int32_t lvwColumnCenter = 2;

// One column (type name "IColumnHeader"). Index from 1; Width in twips.
class ColumnHeader : public rt::Object {
  public:
    int32_t Index() const;
    void SetText(const std::string& value);
    int32_t Width() const;
    void SetWidth(int32_t twips);  // 380 below 0
    std::string Tag() const;
    void SetTag(const std::string& value);
    void SetAlignment(int32_t value);
    // Image of the header image list shown beside the caption: 0 for none, an index from 1, or a key.
    int32_t Icon() const;
    void SetIcon(const rt::Variant& IndexOrKey);
    const rt::ClassInfo& GetClass() const override;

  private:
    friend class ListView;
    friend class ColumnHeaders;
    friend struct ListViewState;
    friend class ListModel;
    friend class ListTree;
    ListView& Owner() const;
    ListView* mOwner = nullptr;  // null once removed or unloaded
    std::string mKey, mText, mTag;
    int32_t mWidth = 1440;
    int32_t mAlignment = lvwColumnLeft;
    int32_t mIcon = 0;
    int32_t mPosition = 0;
};

// One row (type name "IListItem"): its text is column 1, SubItems(n) columns n + 1.
class ListItem : public rt::Object {
  public:
    std::string Text() const;
    void SetText(const std::string& value);
    std::string Tag() const;
    void SetTag(const std::string& value);
    // Sub-item 1 .. columns - 1 (380 outside).
    std::string SubItems(int32_t index) const;
    void SetSubItems(int32_t index, const std::string& value);
    // Image of the list's small-icon image list: an index from 1 or a key; Empty for none. 35613 without
    // an image list, 35600/35601 for an image it does not hold.
    rt::Variant SmallIcon() const;
    void SetSmallIcon(const rt::Variant& IndexOrKey);
    bool Checked() const;
    void SetChecked(bool value);  // raises no ItemCheck, as in the original
    bool Bold() const;
    void SetBold(bool value);  // the whole row
    OLE_COLOR ForeColor() const;
    void SetForeColor(OLE_COLOR colour);  // the whole row; system colours included (380 for an invalid one)
    // What the row shows only by its look (bold, a colour, a mark), in words: screen readers read it after
    // the row's text ("Kesmo Paint Studio (caution)"). Empty for none.
    void SetAccessibleState(const std::string& value);
    const rt::ClassInfo& GetClass() const override;

  private:
    friend class ListView;
    friend class ListItems;
    friend struct ListViewState;
    friend class ListModel;
    friend class ListTree;
    ListView& Owner() const;
    void Changed() const;
    ListView* mOwner = nullptr;  // null once removed or unloaded
    std::string mKey, mText, mTag, mAccessibleState;
    std::vector<std::string> mSubItems;
    rt::Variant mSmallIcon;
    int32_t mSmallImage = -1;  // position in the image list, -1 for none
    int32_t mPosition = 0;     // 0-based row
    int32_t mItemData = 0;     // the row's item data, for LVM_FINDITEMA
    OLE_COLOR mForeColor = 0x80000008;
    bool mChecked = false, mBold = false, mColoured = false;
};

class ColumnHeaders {
  public:
    explicit ColumnHeaders(ListView& owner) : mOwner(owner) {}
    // Index from 1 to Count + 1 (35600 otherwise); a key in use gives 35602.
    rt::ObjPtr<ColumnHeader> Add(const rt::Variant& Index = rt::Variant::Missing(),
                                 const std::string& Key = "", const std::string& Text = "",
                                 int32_t Width = -1, int32_t Alignment = lvwColumnLeft,
                                 const rt::Variant& Icon = rt::Variant::Missing());
    rt::ObjPtr<ColumnHeader> Item(const rt::Variant& IndexOrKey) const;
    rt::ObjPtr<ColumnHeader> operator()(const rt::Variant& IndexOrKey) const { return Item(IndexOrKey); }
    int32_t Count() const;
    void Remove(const rt::Variant& IndexOrKey);
    void Clear();
    std::vector<rt::ObjPtr<ColumnHeader>>::const_iterator begin() const;
    std::vector<rt::ObjPtr<ColumnHeader>>::const_iterator end() const;

  private:
    ListView& mOwner;
};

class ListItems {
  public:
    explicit ListItems(ListView& owner) : mOwner(owner) {}
    // A new row; Index from 1 to the row count + 1 (35600 otherwise), a key in use gives 35602. In a Sorted
    // list the row goes to its place by text. Icon is the large icon, which the report view does not show.
    rt::ObjPtr<ListItem> Add(const rt::Variant& Index = rt::Variant::Missing(), const std::string& Key = "",
                             const std::string& Text = "", const rt::Variant& Icon = rt::Variant::Missing(),
                             const rt::Variant& SmallIcon = rt::Variant::Missing());
    // By index from 1 (35600 outside) or by key (35601 when missing).
    rt::ObjPtr<ListItem> Item(const rt::Variant& IndexOrKey) const;
    rt::ObjPtr<ListItem> operator()(const rt::Variant& IndexOrKey) const { return Item(IndexOrKey); }
    void Remove(const rt::Variant& IndexOrKey);
    void Clear();
    std::vector<rt::ObjPtr<ListItem>>::const_iterator begin() const;
    std::vector<rt::ObjPtr<ListItem>>::const_iterator end() const;

  private:
    ListView& mOwner;
};

class ListView : public Control {
  public:
    ListView(Form* form, std::string name, int16_t index = -1);
    ~ListView() override;

    forms::ColumnHeaders& ColumnHeaders() { return mColumns; }
    forms::ListItems& ListItems() { return mItems; }

    void SetView(int32_t value);  // report view is the one drawn; the others are kept as values
    void SetCheckboxes(bool value);
    void SetFullRowSelect(bool value);
    void SetHideSelection(bool value);
    // The image lists the list takes its row icons and header icons from (nullptr for none); both live on
    // the same form.
    void SetSmallIcons(ImageList* list);
    ImageList* ColumnHeaderIcons();
    void SetColumnHeaderIcons(ImageList* list);

    // The control's own sort: by the text of column SortKey (0 = the rows' text), case-insensitive, in
    // SortOrder; while Sorted, new rows and changed texts keep their place in the order.
    void SetSorted(bool value);
    int32_t SortKey();
    void SetSortKey(int32_t value);  // 380 below 0
    int32_t SortOrder();
    void SetSortOrder(int32_t value);  // 380 other than 0 or 1

    rt::ObjPtr<ListItem> SelectedItem();  // Nothing when no row is selected

    // Events besides Click and DblClick; X and Y in twips of the control. A click on a row gives
    // MouseDown, ItemClick, Click, MouseUp; a click on a tick box MouseDown, Click, ItemCheck, MouseUp.
    std::function<void(const rt::ObjPtr<ColumnHeader>& ColumnHeader)> ColumnClick;
    std::function<void(const rt::ObjPtr<ListItem>& Item)> ItemClick;
    std::function<void(const rt::ObjPtr<ListItem>& Item)> ItemCheck;
    std::function<void(int16_t Button, int16_t Shift, float X, float Y)> MouseDown, MouseMove, MouseUp;
    std::function<void(int16_t& KeyCode, int16_t Shift)> KeyDown;  // KeyCode 0 swallows the key

    // The width (twips) the columns can take without a horizontal scroll bar, room for the vertical one
    // kept whether it shows or not.
    int32_t ColumnSpace();

    // The answer to a list-view message sent to this list's window (SendMessageA).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void WidgetDestroyed() override;

  private:
    friend class ColumnHeader;
    friend class ListItem;
    friend class forms::ColumnHeaders;
    friend class forms::ListItems;
    friend struct ListViewState;
    friend QTreeView* JoinedView(ListView& list);  // ListViewTestHooks.h
    ListViewState& State();                        // the view up to date with the columns
    ListViewState& Loaded();                       // the view as it is (added columns may be on their way)
    forms::ColumnHeaders mColumns{*this};
    forms::ListItems mItems{*this};
    std::unique_ptr<ListViewState> mList;
};

}  // namespace forms
