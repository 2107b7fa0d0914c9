// List views and image lists in real offscreen windows: rows, sub-items, ticks, bold and colours read back
// from the widget, keys and their errors, the text sort, the list-view messages with a comparison
// callback, header icons, events and their order, overlays by pixel.
#include <commctrl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdlib>
#include <string>
#include <vector>

#include "ControlTests.h"
#include "forms/Form.h"
#include "forms/ImageList.h"
#include "forms/ListView.h"
#include "forms/ListViewTestHooks.h"
#include "gdi/gdi.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"

namespace {

using controltests::ErrorOf;
using controltests::Shot;

using forms::ListItem;
using rt::ObjPtr;
using rt::Variant;

// A 16 x 16 bitmap of one colour with a square of another in the middle (4..11).
HBITMAP MakeBitmap(uint32_t outside, uint32_t square) {
    // Fills row by row at index y * 16 + x, so the square is an 8 x 8 block: (5, 5) at index 85
    // takes the square colour and (0, 0) the outside one.
    std::vector<uint32_t> bits(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            bits[y * 16 + x] = (x >= 4 && x < 12 && y >= 4 && y < 12) ? square : outside;
    // Pixels are 32-bit 0x00RRGGBB, so 0x0000C0 is a blue of 0xC0, which the tests read back as
    // 0xFF0000C0 once it is opaque.
    return CreateBitmap(16, 16, 1, 32, bits.data());
}

// The Qt tree view, as forms::JoinedView gives it, from which the tests read rows, header sections
// and pixels.
QTreeView* TreeOf(forms::ListView& list) {
    return forms::JoinedView(list);
}

// What the list shows: rows, a column's header text, a row's place (from 1) in the list's order.
int Rows(forms::ListView& list) {
    // Counts the Qt model's rows, not the control's items, so it shows what has actually reached
    // the view.
    return TreeOf(list)->model()->rowCount();
}
std::string HeaderText(forms::ListView& list, int column) {
    return TreeOf(list)->model()->headerData(column, Qt::Horizontal).toString().toStdString();
}
int PlaceOf(forms::ListView& list, const ObjPtr<ListItem>& item) {
    // Walks the control's items in their current order and compares objects by pointer; gives the
    // 1-based place, or 0 when the item is not in the list.
    int place = 1;
    for (const auto& row : list.ListItems()) {
        if (row.Get() == item.Get()) return place;
        ++place;
    }
    return 0;
}

// The images a list holds, as the list views find them.
int ImageCount(forms::ImageList& list) {
    // Probes positions from 0 until Image gives null, so it counts only an unbroken run from
    // position 0.
    int count = 0;
    while (list.Image(count)) ++count;
    return count;
}

// The handlers set up in the constructor record each event as text in Events, so the tests can
// compare the order in which the control fires them.
class frmList : public forms::Form {
  public:
    forms::ListView lvwResults{this, "lvwResults"};
    forms::ImageList ilsIcons{this, "ilsIcons"};
    forms::ImageList ilsSort{this, "ilsSort"};
    // Event texts in firing order; the tests clear it between actions.
    std::vector<std::string> Events;

    frmList() {
        // b is the button number as the control reports it: the tests expect 1 for the left button
        // and 2 for the right.
        lvwResults.MouseDown = [this](int16_t b, int16_t, float, float) {
            Events.push_back("MouseDown" + std::to_string(b));
        };
        lvwResults.MouseUp = [this](int16_t b, int16_t, float, float) {
            Events.push_back("MouseUp" + std::to_string(b));
        };
        lvwResults.ItemClick = [this](const ObjPtr<ListItem>& i) {
            Events.push_back("ItemClick " + i->Text());
        };
        lvwResults.ItemCheck = [this](const ObjPtr<ListItem>& i) {
            Events.push_back("ItemCheck " + i->Text() + (i->Checked() ? " on" : " off"));
        };
        lvwResults.Click = [this] { Events.push_back("Click"); };
        lvwResults.DblClick = [this] { Events.push_back("DblClick"); };
        lvwResults.ColumnClick = [this](const ObjPtr<forms::ColumnHeader>& c) {
            // Index is 1-based (Index 2 is the column whose header, section 1, reads "Result:"),
            // while HeaderText takes the 0-based section, hence the minus one.
            Events.push_back("ColumnClick " + HeaderText(lvwResults, c->Index() - 1));
        };
        // code comes by reference but is left as it is; the text holds code and shift, e.g.
        // "KeyDown 112/1" for Shift+F1.
        lvwResults.KeyDown = [this](int16_t& code, int16_t shift) {
            Events.push_back("KeyDown " + std::to_string(code) + "/" + std::to_string(shift));
        };
    }

  protected:
    // The designed state; the reload test expects a window loaded again to start from it, with
    // four columns, no rows and two icons.
    void Design() override {
        SetCaption("Kesmo Marlop");
        // Sizes are in twips; the tests expect 15 twips per pixel, e.g. a column of 2880 twips
        // shows as a 192-pixel section.
        SetClientSize(7200, 3600);
        SetFont({"Tahoma", 8.25f});
        lvwResults.Move(120, 120, 6960, 3360);
        lvwResults.SetView(forms::lvwReport);
        lvwResults.SetCheckboxes(true);
        lvwResults.SetFullRowSelect(true);
        // At 16 x 16, MakeBitmap's pictures fit as they are, and a larger picture is scaled down.
        ilsIcons.SetImageWidth(16);
        ilsIcons.SetImageHeight(16);
        ilsIcons.SetMaskColor(0xFF00FF);  // OLE colour: magenta
        // "Product" and "Error" take 1-based indexes 1 and 2, positions 0 and 1; Row's default
        // icon is "Product".
        ilsIcons.ListImages().Add(Variant::Missing(), "Product", MakeBitmap(0xFF00FF, 0x0000C0));
        ilsIcons.ListImages().Add(Variant::Missing(), "Error", MakeBitmap(0xFF00FF, 0xC00000));
        // Grey is the mask of the sort arrows, so their 0xC0C0C0 border turns transparent while
        // the black and dark-grey squares stay opaque.
        ilsSort.SetMaskColor(0xC0C0C0);
        ilsSort.ListImages().Add(Variant::Missing(), "", MakeBitmap(0xC0C0C0, 0x000000));
        ilsSort.ListImages().Add(Variant::Missing(), "", MakeBitmap(0xC0C0C0, 0x808080));
        lvwResults.SetSmallIcons(&ilsIcons);
        lvwResults.SetColumnHeaderIcons(&ilsSort);
        // Arguments are index, key, text and width in twips; four columns give sub-items 1 to 3,
        // which Row fills.
        auto& c = lvwResults.ColumnHeaders();
        c.Add(Variant::Missing(), "", "Name:", 2880);
        c.Add(Variant::Missing(), "", "Result:", 1440);
        c.Add(Variant::Missing(), "", "Your Version:", 1440);
        c.Add(Variant::Missing(), "", "Upgrade Version:", 1440);
    }
};

// Reads one cell of the Qt model for a role; a role the cell lacks comes back as an invalid
// QVariant, which the tests use to tell "nothing set" apart.
QVariant Cell(forms::ListView& list, int row, int column, int role = Qt::DisplayRole) {
    QAbstractItemModel* m = TreeOf(list)->model();
    return m->data(m->index(row, column), role);
}

void MouseAt(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButton button) {
    // Buttons held: the button itself on press and double-click, none on release, since by then it
    // is up. The global point is mapped from the same local one so both agree.
    QMouseEvent event(type, QPointF(p), target->mapToGlobal(QPointF(p)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    // sendEvent delivers at once, so the handlers have run and Events is filled before this
    // returns.
    QApplication::sendEvent(target, &event);
}

// A press and a release at one point with nothing between; a double-click needs its own event.
void Click(QWidget* target, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    MouseAt(target, QEvent::MouseButtonPress, p, button);
    MouseAt(target, QEvent::MouseButtonRelease, p, button);
}

class ListViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The Qt application must exist before a form makes widgets. The form is shown so its view
        // has a model at once; a hidden list's view has none until it shows.
        platform::EnsureQtApplication();
        form = rt::New<frmList>();
        form->Show();
    }
    // Unloading ends the window and, with it, the rows added in the test.
    void TearDown() override { form->Unload(); }
    // Adds one report row: icon first, then the text in column 0 and the three strings in
    // sub-items 1 to 3.
    ObjPtr<ListItem> Row(const std::string& name, const std::string& result, const std::string& version,
                         const std::string& upgrade, const std::string& icon = "Product") {
        auto item = form->lvwResults.ListItems().Add();
        item->SetSmallIcon(icon);
        item->SetText(name);
        item->SetSubItems(1, result);
        item->SetSubItems(2, version);
        item->SetSubItems(3, upgrade);
        return item;
    }
    ObjPtr<frmList> form;
};

TEST_F(ListViewTest, RowsShowTextSubItemsTicksBoldAndColours) {
    auto a = Row("Kesmo Tessity Upgrade-Check Library for Workstations", "Upgrade Available", "1.00.0015",
                 "1.02.0031");
    a->SetBold(true);
    a->SetChecked(true);
    auto b = Row("Kesmo Orbalt Error Reporting", "No Upgrade Available", "2.10.0100", "2.00.0090");
    // Expected to show as grey QColor(128, 128, 128), both in the row's own cell and in its
    // sub-items.
    b->SetForeColor(0x80000010);  // button shadow, a system colour
    auto c = Row("Kesmo Marlop Wizard", "Primary version file not found", "File not found", "", "Error");
    c->SetForeColor(RGB(128, 0, 0));
    c->SetTag("MARLOP");

    forms::ListView& l = form->lvwResults;
    EXPECT_EQ(Rows(l), 3);
    EXPECT_EQ(Cell(l, 0, 0).toString().toStdString(), "Kesmo Tessity Upgrade-Check Library for Workstations");
    EXPECT_EQ(Cell(l, 2, 2).toString().toStdString(), "File not found");
    // Ticks come back through the check-state role of column 0.
    EXPECT_EQ(Cell(l, 0, 0, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Cell(l, 1, 0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Bold is set on the row but read from sub-item column 3: it covers every cell of the row.
    EXPECT_TRUE(Cell(l, 0, 3, Qt::FontRole).value<QFont>().bold());
    // A row never made bold carries no font role at all, rather than a regular font.
    EXPECT_FALSE(Cell(l, 1, 0, Qt::FontRole).isValid());
    EXPECT_EQ(Cell(l, 1, 1, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    EXPECT_EQ(Cell(l, 2, 3, Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
    EXPECT_FALSE(Cell(l, 2, 0, Qt::DecorationRole).value<QPixmap>().isNull());
    // ListItems is 1-based: (3) is the third row added, c.
    EXPECT_EQ(l.ListItems()(3)->Tag(), "MARLOP");
    EXPECT_EQ(c->SubItems(3), "");
    std::vector<std::string> order;
    // Iteration follows the list's order, which is the order of adding while the list is unsorted.
    for (const auto& item : l.ListItems()) order.push_back(item->Text());
    EXPECT_EQ(order[1], "Kesmo Orbalt Error Reporting");
    Shot(form->Window(), "listview_rows");
}

// A focused list with no current row shows the dotted focus frame on the first row's place (the whole row
// with full-row select, else the first cell); with a current row the frame is that row's, not the first's.
TEST_F(ListViewTest, FocusWithoutACurrentRowFramesTheFirstRowsPlace) {
    Row("Kesmo Office Suite", "Upgrade Available", "2.00.0040", "2.00.0041");
    Row("Kesmo Backup Manager", "No Upgrade Available", "3.10.0005", "3.10.0005");
    // Each case: full-row select on or off, the 0-based row made current (-1 for none), and
    // whether the frame should be on the first row.
    struct Case {
        bool fullRow;
        int current;  // -1: none
        bool frameOnFirst;
    } const cases[] = {{false, -1, true}, {true, -1, true}, {true, 1, false}};
    QTreeView* tree = TreeOf(form->lvwResults);
    forms::DoEvents();  // the window becomes active first, or its activation would focus the list again
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "full row " << c.fullRow << ", current " << c.current);
        form->lvwResults.SetFullRowSelect(c.fullRow);
        // Selection and focus are cleared in each case so the "away" grab carries no frame left
        // from the case before.
        tree->selectionModel()->clear();
        tree->clearFocus();
        forms::DoEvents();
        // Grabbed before focusing; the frame is then the set of pixels that differ between the two
        // grabs.
        const QImage away = tree->viewport()->grab().toImage();
        form->lvwResults.SetFocus();
        // NoUpdate makes the row current without selecting it, so its focus frame is the only
        // change.
        if (c.current >= 0)
            tree->selectionModel()->setCurrentIndex(tree->model()->index(c.current, 0),
                                                    QItemSelectionModel::NoUpdate);
        forms::DoEvents();
        ASSERT_EQ(QApplication::focusWidget(), tree);
        const QImage focused = tree->viewport()->grab().toImage();
        Shot(tree, c.fullRow ? "listview_focus_no_row_full" : "listview_focus_no_row");
        // Pixels that changed along the first row's top and bottom edges, and on its left edge.
        QRect place = tree->visualRect(tree->model()->index(0, 0));
        // With full-row select the place spans from the first cell to the last column, 3.
        if (c.fullRow) place = place.united(tree->visualRect(tree->model()->index(0, 3)));
        const bool cut = !focused.rect().contains(place);  // a wide row goes on past the viewport
        // Clipped to the viewport so every pixel read stays inside the images.
        place &= focused.rect();
        int top = 0, left = 0;
        // Counts changed pixels along the top edge; the loop below does the same down the left
        // edge.
        for (int x = place.left(); x <= place.right(); ++x)
            top += away.pixel(x, place.top()) != focused.pixel(x, place.top());
        for (int y = place.top(); y <= place.bottom(); ++y)
            left += away.pixel(place.left(), y) != focused.pixel(place.left(), y);
        if (c.frameOnFirst) {
            // dotted: one pixel in three along each edge
            EXPECT_GT(top, place.width() / 4);
            EXPECT_GT(left, place.height() / 4);
            // the frame ends where the row's place does: the full row or the first cell only
            if (!cut) {
                // Four pixels right of the place must be unchanged when the frame ends there;
                // checked only when the place lies wholly inside the viewport.
                const int beyond = place.right() + 4;
                EXPECT_EQ(away.pixel(beyond, place.top()), focused.pixel(beyond, place.top()));
            }
        } else {
            // With another row current, under an eighth of the first row's top edge may change.
            EXPECT_LT(top, place.width() / 8);
        }
    }
}

TEST_F(ListViewTest, BadKeysIndexesAndSubItemsRaiseTheControlsErrors) {
    forms::ListView& l = form->lvwResults;
    // One item keyed "TESSITY"; every case below runs against this state.
    auto a = l.ListItems().Add(Variant::Missing(), "TESSITY", "Tessity");
    // Each case: a name for the message, the call, and the error number ErrorOf must report.
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"duplicate key", [&] { l.ListItems().Add(Variant::Missing(), "TESSITY", "again"); },
         forms::errKeyNotUnique},
        {"missing key", [&] { l.ListItems()("ORBALT"); }, forms::errElementNotFound},
        {"index 0", [&] { l.ListItems()(0); }, forms::errIndexOutOfBounds},
        {"index past end", [&] { l.ListItems()(2); }, forms::errIndexOutOfBounds},
        {"add beyond end", [&] { l.ListItems().Add(3); }, forms::errIndexOutOfBounds},
        {"sub-item beyond columns", [&] { a->SetSubItems(4, "x"); }, rt::errInvalidPropertyValue},
        {"sub-item 0", [&] { a->SubItems(0); }, rt::errInvalidPropertyValue},
        {"icon key missing", [&] { a->SetSmallIcon("Caution"); }, forms::errElementNotFound},
        {"icon index past end", [&] { a->SetSmallIcon(3); }, forms::errIndexOutOfBounds},
        {"invalid colour", [&] { a->SetForeColor(0x12345678); }, rt::errInvalidPropertyValue},
        {"column key twice",
         [&] {
             // The comma operator runs both adds in order: the first "k" column goes in, and only
             // the second raises.
             l.ColumnHeaders().Add(Variant::Missing(), "k"), l.ColumnHeaders().Add(Variant::Missing(), "k");
         },
         forms::errKeyNotUnique},
        {"sort order 2", [&] { l.SetSortOrder(2); }, rt::errInvalidPropertyValue},
    };
    // Runs in array order, so the sub-item case sees the four designed columns (sub-items 1 to 3)
    // because the column cases come after it.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
    EXPECT_EQ(Rows(l), 1);  // nothing half-added

    // Removing by key deletes the item; the handle a stays, but its calls now raise.
    l.ListItems().Remove("TESSITY");
    EXPECT_EQ(ErrorOf([&] { a->Text(); }), forms::errControlDeleted);
    auto b = l.ListItems().Add();
    // With no small-icon list, even a key that existed before ("Product") cannot be set.
    l.SetSmallIcons(nullptr);
    EXPECT_EQ(ErrorOf([&] { b->SetSmallIcon("Product"); }), forms::errImageListNotInitialised);
}

TEST_F(ListViewTest, TextSortFollowsSortKeyAndOrderAndPlacesNewRows) {
    forms::ListView& l = form->lvwResults;
    Row("beta", "3", "", "");
    Row("Alpha", "10", "", "");
    Row("gamma", "2", "", "");
    // Joins the texts in list order, each followed by a comma.
    auto texts = [&] {
        std::string s;
        for (const auto& item : l.ListItems()) s += item->Text() + ",";
        return s;
    };
    // Sorts on column 0, ascending.
    l.SetSorted(true);
    EXPECT_EQ(texts(), "Alpha,beta,gamma,");
    l.SetSortOrder(forms::lvwDescending);
    EXPECT_EQ(texts(), "gamma,beta,Alpha,");
    // As text, "3" > "2" > "10" by their first characters, so descending gives beta, gamma, Alpha.
    l.SetSortKey(1);  // text sort of "10", "2", "3", descending
    EXPECT_EQ(texts(), "beta,gamma,Alpha,");
    l.SetSortKey(0);
    l.SetSortOrder(forms::lvwAscending);
    auto added = l.ListItems().Add();  // an empty row goes first, then takes its place with its text
    EXPECT_EQ(PlaceOf(l, added), 1);
    added->SetText("Delta");
    // "Delta" lands between "beta" and "gamma", so the text order ignores case: by character codes
    // "D" (68) would come before "b" (98).
    EXPECT_EQ(texts(), "Alpha,beta,Delta,gamma,");
    EXPECT_EQ(PlaceOf(l, added), 3);
    // Qt's row 2 (0-based) is the same item, so the view's rows follow the control's order.
    EXPECT_EQ(Cell(l, 2, 0).toString(), "Delta");
    l.SetSorted(false);
    // Once unsorted, a new row is appended even though "aardvark" would sort first.
    l.ListItems().Add(Variant::Missing(), "", "aardvark");
    EXPECT_EQ(texts(), "Alpha,beta,Delta,gamma,aardvark,");
}

TEST_F(ListViewTest, SelectionFollowsItsRowThroughASort) {
    forms::ListView& l = form->lvwResults;
    Row("b", "", "", "");
    auto a = Row("a", "", "", "");
    EXPECT_FALSE(l.SelectedItem());
    QItemSelectionModel* selection = TreeOf(l)->selectionModel();
    // Before sorting, Qt row 1 is "a"; ClearAndSelect with Rows selects the whole row.
    selection->setCurrentIndex(TreeOf(l)->model()->index(1, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(l.SelectedItem());
    EXPECT_EQ(l.SelectedItem()->Text(), "a");
    // Sorting moves "a" to place 1; the selection moves with it, to Qt row 0 and not row 1.
    l.SetSorted(true);
    ASSERT_TRUE(l.SelectedItem());
    EXPECT_EQ(l.SelectedItem()->Text(), "a");
    EXPECT_EQ(PlaceOf(l, a), 1);
    EXPECT_TRUE(selection->isRowSelected(0));
    EXPECT_FALSE(selection->isRowSelected(1));
}

// The numeric sort of a list module: the callback finds each row by its item data and reads the cell of
// the sort column through the messages.
int32_t gColumn = 0;
// Finds the row whose item data is data (LVFI_PARAM; a start of -1 searches from the first row)
// and reads its sub-item gColumn, which is global because the callback's lParam carries the
// window.
std::string CellText(HWND hwnd, LPARAM data) {
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = data;
    const auto row =
        SendMessageA(hwnd, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
    char buffer[32];
    // Spaces rather than zeros, so the text returned ends only where the message writes its
    // terminator.
    std::memset(buffer, ' ', sizeof buffer);
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iSubItem = gColumn;
    item.pszText = buffer;
    item.cchTextMax = 32;
    // The message gives the number of characters copied; 0, an empty cell, gives an empty string.
    if (SendMessageA(hwnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) > 0)
        return buffer;
    return {};
}
// lParamSort carries the list's window; atol reads only leading digits, so "30 days" is 30 and ""
// or "x" are 0. Returns -1, 0 or 1.
INT CALLBACK CompareNumbers(LPARAM a, LPARAM b, LPARAM hwnd) {
    const long x = std::atol(CellText(reinterpret_cast<HWND>(hwnd), a).c_str());
    const long y = std::atol(CellText(reinterpret_cast<HWND>(hwnd), b).c_str());
    return x < y ? -1 : x > y ? 1 : 0;
}
// Raises error 13 from inside the sort, for the test that the list survives it.
INT CALLBACK Raising(LPARAM, LPARAM, LPARAM) {
    rt::Raise(13);
}
INT CALLBACK Random(LPARAM, LPARAM, LPARAM) {
    // Answers -1, 0 or 1 at random, so the order it claims is inconsistent; srand fixes the
    // sequence.
    return std::rand() % 3 - 1;
}

TEST_F(ListViewTest, SortMessageWithCallbackFindsRowsByItemData) {
    forms::ListView& l = form->lvwResults;
    // Each row's text and sub-item 1 hold the same string.
    for (const char* n : {"30 days", "4", "", "200", "x"}) Row(n, n, "", "");
    const HWND hwnd = l.hWnd();
    // The callback reads column 1.
    gColumn = 1;
    EXPECT_EQ(SendMessageA(hwnd, LVM_SORTITEMS, reinterpret_cast<WPARAM>(hwnd),
                           reinterpret_cast<LPARAM>(&CompareNumbers)),
              TRUE);
    std::string order;
    for (const auto& item : l.ListItems()) order += item->Text() + "|";
    // The values 30, 4, 0, 200, 0 sort to 0, 0, 4, 30, 200, with "" kept before "x" as they were
    // added.
    EXPECT_EQ(order, "|x|4|30 days|200|");  // stable: the two zeros keep their order

    // Only 31 characters of a cell come back, never half a character.
    auto longRow = Row("Kesmo Software Upgrade Wizard for Workstations", "", "", "");
    gColumn = 0;
    // 6 is the item data the test expects of the sixth row added; its 46-character name comes back
    // cut to 31.
    EXPECT_EQ(CellText(hwnd, 6), "Kesmo Software Upgrade Wizard f");
    // Thirty a's, then "é" as two UTF-8 bytes, then "z": é would take bytes 31 and 32, does not
    // fit whole, and is left out.
    longRow->SetText(std::string(30, 'a') + "\xC3\xA9z");
    EXPECT_EQ(CellText(hwnd, 6), std::string(30, 'a'));
    // Fields are flags, psz, lParam, pt and vkDirection; 999 is data no row carries, so the find
    // answers -1.
    LVFINDINFOA missing{LVFI_PARAM, nullptr, 999, {}, 0};
    EXPECT_EQ(SendMessageA(hwnd, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&missing)),
              -1);
    EXPECT_EQ(SendMessageA(hwnd, 0x1234, 0, 0), 0);
    EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x7FFFFFF0), LVM_SORTITEMS, 0, 0), 0);

    // The message leaves the list unsorted: a new row goes last, not to its place by text.
    l.ListItems().Add(Variant::Missing(), "", "0");
    // The new row is the model's last.
    EXPECT_EQ(Cell(l, Rows(l) - 1, 0).toString(), "0");
}

TEST_F(ListViewTest, RaisingOrInconsistentCallbacksNeverBreakTheList) {
    forms::ListView& l = form->lvwResults;
    // 200 rows, so a sort makes many calls to the callback.
    for (int i = 0; i < 200; ++i) Row("row " + std::to_string(i), "", "", "");
    const HWND hwnd = l.hWnd();
    // The error raised in the callback passes out through SendMessageA to ErrorOf.
    EXPECT_EQ(ErrorOf([&] { SendMessageA(hwnd, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&Raising)); }), 13);
    EXPECT_EQ(l.ListItems()(1)->Text(), "row 0");  // the old order
    // A fixed seed makes the random answers the same on every run.
    std::srand(7);
    EXPECT_EQ(SendMessageA(hwnd, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&Random)), TRUE);
    EXPECT_EQ(Rows(l), 200);
    std::vector<bool> seen(200);
    // Each text "row N" yields N from character 4 on; marking every N shows no row was lost or
    // doubled.
    for (const auto& item : l.ListItems()) seen[std::stoul(item->Text().substr(4))] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 200);
}

TEST_F(ListViewTest, TenThousandRowsSortAndFind) {
    forms::ListView& l = form->lvwResults;
    for (int i = 0; i < 10000; ++i) {
        // 7919 shares no factor with 10000, so (i * 7919) % 10000 runs through 0 to 9999 once
        // each: every name differs, and K1 gets "Product 7919".
        auto item = l.ListItems().Add(Variant::Missing(), "K" + std::to_string(i),
                                      "Product " + std::to_string((i * 7919) % 10000));
        item->SetSubItems(1, std::to_string(i));
    }
    // A text sort puts "Product 10" before "Product 2", yet "Product 0" is still first and
    // "Product 9999" last.
    l.SetSortKey(0);
    l.SetSorted(true);
    EXPECT_EQ(l.ListItems()(1)->Text(), "Product 0");
    EXPECT_EQ(l.ListItems()(10000)->Text(), "Product 9999");
    // Keys stay with their items through the sort.
    EXPECT_EQ(l.ListItems()("K1")->Text(), "Product 7919");
    l.ListItems().Clear();
    EXPECT_EQ(Rows(l), 0);
}

// A column sized to its contents (the message with LVSCW_AUTOSIZE_USEHEADER) takes the width Qt's own
// measuring of every cell gives, with repeated texts, bold rows, ticks and icons, and again after cells
// change: a look measured before never stands in for a changed one.
TEST_F(ListViewTest, ColumnsSizedToContentsMeasureAsQtDoes) {
    forms::ListView& l = form->lvwResults;
    l.SetSmallIcons(&form->ilsIcons);
    std::vector<ObjPtr<ListItem>> rows;
    // Sixty rows with repeated names (i % 7), ticks on even rows, an "Error" icon on rows not
    // divisible by 4, and an upgrade version only on every fifth row.
    for (int i = 0; i < 60; ++i) {
        rows.push_back(Row("Kesmo Product " + std::to_string(i % 7),
                           i % 3 ? "No Upgrade Available" : "Upgrade", "1.00.00" + std::to_string(i % 2),
                           i % 5 ? "" : "1.02.0031", i % 4 ? "Product" : "Error"));
        rows.back()->SetChecked(i % 2 == 0);
    }
    QTreeView* tree = TreeOf(l);
    // Swapped in per column while Qt measures, so "qt" is Qt's measure with its stock delegate.
    QStyledItemDelegate plain;
    const auto Check = [&](const char* when) {
        for (int column = 0; column < 4; ++column) {
            // LVSCW_AUTOSIZE_USEHEADER is -2; masked to 16 bits it becomes 0xFFFE, the low word
            // MAKELPARAM(cx, 0) would carry.
            SendMessageA(l.hWnd(), LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER & 0xFFFF);
            const int ours = tree->header()->sectionSize(column);
            tree->setItemDelegateForColumn(column, &plain);
            tree->resizeColumnToContents(column);
            const int qt = tree->header()->sectionSize(column);
            // nullptr takes the per-column delegate away again before the next column.
            tree->setItemDelegateForColumn(column, nullptr);
            EXPECT_EQ(ours, qt) << when << ", column " << column;
        }
    };
    Check("first");
    // Each change alters a measure: bold text, a longer sub-item, a wider version, an icon and a
    // longer name on rows 10 to 13.
    rows[10]->SetBold(true);
    rows[11]->SetSubItems(1, "Primary version file not found on this machine");
    rows[12]->SetSubItems(2, "10.00.0001");
    rows[13]->SetSmallIcon("Product");
    rows[13]->SetText("Kesmo Product 3 with a longer name");
    Check("after the change");
    l.ColumnHeaders()(2)->SetText("Result of the upgrade check for this product:");
    // A long header text in column 2 and a header icon in column 3 should widen them, since the
    // message measures the header too.
    l.SetColumnHeaderIcons(&form->ilsSort);
    l.ColumnHeaders()(3)->SetIcon(1);
    Check("after the header changed");
    l.ColumnHeaders()(2)->SetText("Result:");
    Check("with the header's text back");
    // A larger font changes every measure at once.
    l.SetFont({"Tahoma", 12.0f});
    Check("in a larger font");
    // Column 1 while it holds row 11's long text; after that cell is emptied it must shrink, so
    // the old measure is not reused.
    const int before = tree->header()->sectionSize(1);
    rows[11]->SetSubItems(1, "");
    SendMessageA(l.hWnd(), LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER & 0xFFFF);
    EXPECT_LT(tree->header()->sectionSize(1), before);
}

TEST_F(ListViewTest, HeaderIconsAndColumns) {
    forms::ListView& l = form->lvwResults;
    auto& columns = l.ColumnHeaders();
    EXPECT_EQ(columns.Count(), 4);
    EXPECT_EQ(HeaderText(l, 1), "Result:");
    EXPECT_EQ(columns(2)->Index(), 2);
    // Width stays in twips, 2880, while the section is 192 pixels.
    EXPECT_EQ(columns(1)->Width(), 2880);
    EXPECT_EQ(TreeOf(l)->header()->sectionSize(0), 192);
    // Icon indexes are 1-based into ilsSort: icon 1 is the black square at position 0, shown in
    // header section 0.
    columns(1)->SetIcon(1);
    EXPECT_EQ(columns(1)->Icon(), 1);
    QAbstractItemModel* m = TreeOf(l)->model();
    const QImage arrow = m->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_FALSE(arrow.isNull());
    EXPECT_EQ(qAlpha(arrow.pixel(0, 0)), 0);    // the mask colour is transparent
    // Opaque black at (8, 8), inside the square of MakeBitmap(0xC0C0C0, 0x000000).
    EXPECT_EQ(arrow.pixel(8, 8), 0xFF000000u);  // the arrow's body
    // Icon 0 clears it, and the header then has no decoration.
    columns(1)->SetIcon(0);
    EXPECT_FALSE(m->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
    columns(2)->SetIcon(2);
    columns(2)->SetTag("NUMBER");
    EXPECT_EQ(columns(2)->Tag(), "NUMBER");
    // ilsSort holds two images, so 3 is out of range while 2 was accepted.
    EXPECT_EQ(ErrorOf([&] { columns(2)->SetIcon(3); }), forms::errIndexOutOfBounds);
    Row("Kesmo Tessity", "Upgrade Available", "1.00.0015", "1.02.0031");
    Shot(form->Window(), "listview_header_icon");
}

// Columns added to a window not yet shown reach its view together; whatever reads them at once through
// the control, the window shown or the next turn of the event loop finds every one in place.
TEST(ListViewColumns, AddedToAHiddenWindowAreAllThereWhenRead) {
    platform::EnsureQtApplication();
    // The order expected after the two adds below: "Maker:" inserted at index 2, "Installed:" at
    // the end.
    const std::vector<std::string> six{
        "Name:", "Maker:", "Result:", "Your Version:", "Upgrade Version:", "Installed:"};
    // Pixels at 15 twips each: 2880 gives 192, 1500 gives 100 and 1200 gives 80.
    const std::vector<int> sixWidths{192, 100, 96, 96, 96, 80};
    // Each read: its name, the read run on a freshly loaded form, and the header texts and widths
    // expected afterwards.
    struct Read {
        const char* what;
        std::function<void(frmList&, forms::ListView&)> read;
        std::vector<std::string> texts;
        std::vector<int> widths;
    };
    const Read reads[] = {
        {"width by message",
         [](frmList&, forms::ListView& l) {
             // LVM_GETCOLUMNWIDTH takes a 0-based column: 1 is "Maker:", 5 is "Installed:".
             EXPECT_EQ(SendMessageA(l.hWnd(), LVM_GETCOLUMNWIDTH, 1, 0), 100);
             EXPECT_EQ(SendMessageA(l.hWnd(), LVM_GETCOLUMNWIDTH, 5, 0), 80);
         },
         six, sixWidths},
        {"columns by index and key",
         [](frmList&, forms::ListView& l) {
             EXPECT_EQ(l.ColumnHeaders().Count(), 6);
             // Key lookup gives 1-based index 2, where the insert put it.
             EXPECT_EQ(l.ColumnHeaders()("maker")->Index(), 2);
             EXPECT_EQ(l.ColumnHeaders()(6)->Width(), 1200);
             EXPECT_EQ(l.ColumnHeaders()(3)->Index(), 3);
         },
         six, sixWidths},
        {"sort by a new column",
         [](frmList&, forms::ListView& l) {
             // Sub-item 5 is the new "Installed:" column; these values sort as text, which here is
             // also their date order.
             l.SetSortKey(5);
             for (const char* when : {"2026-03", "2024-11", "2025-07"})
                 l.ListItems().Add()->SetSubItems(5, when);
             l.SetSorted(true);
             std::string order;
             for (const auto& row : l.ListItems()) order += row->SubItems(5) + " ";
             EXPECT_EQ(order, "2024-11 2025-07 2026-03 ");
             EXPECT_EQ(Rows(l), 3);
         },
         six, sixWidths},
        {"a width set before the window shows",
         [](frmList& f, forms::ListView& l) {
             // Index 2 is "Maker:" after the insert; 3000 twips give the 200 pixels expected.
             l.ColumnHeaders()(2)->SetWidth(3000);
             f.Show();
         },
         six,
         {192, 200, 96, 96, 96, 80}},
        {"the window shown", [](frmList& f, forms::ListView&) { f.Show(); }, six, sixWidths},
        {"the event loop", [](frmList&, forms::ListView&) { forms::DoEvents(); }, six, sixWidths},
        {"one removed",
         [](frmList&, forms::ListView& l) { l.ColumnHeaders().Remove("maker"); },
         {"Name:", "Result:", "Your Version:", "Upgrade Version:", "Installed:"},
         {192, 96, 96, 96, 80}},
        {"all cleared", [](frmList&, forms::ListView& l) { l.ColumnHeaders().Clear(); }, {}, {}},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.what);
        auto form = rt::New<frmList>();
        // Loaded but not shown, so the columns below go to a hidden window.
        form->Load();
        forms::ListView& l = form->lvwResults;
        // After Design's four: one appended, then one inserted at 1-based index 2 with 1500 twips.
        l.ColumnHeaders().Add(Variant::Missing(), "", "Installed:", 1200);
        l.ColumnHeaders().Add(2, "maker", "Maker:", 1500);
        r.read(*form, l);
        QHeaderView* header = TreeOf(l)->header();
        // ASSERT stops this read before indexing past the expected texts.
        ASSERT_EQ(header->count(), static_cast<int>(r.texts.size()));
        for (int i = 0; i < header->count(); ++i) {
            EXPECT_EQ(HeaderText(l, i), r.texts[static_cast<size_t>(i)]) << "column " << i;
            EXPECT_EQ(header->sectionSize(i), r.widths[static_cast<size_t>(i)]) << "column " << i;
        }
        form->Unload();
    }
}

// A list on a window not shown is filled without Qt's view following each change: the view takes its model
// when it first shows (or when the control asks it what only it knows), with every row, tick, width and
// the sort as they stand by then.
TEST(ListViewColumns, AHiddenListsViewTakesItsModelWhenItShows) {
    platform::EnsureQtApplication();
    // Two ways the view gets its model: showing the form, or asking for the selection, which only
    // the view knows.
    for (const bool byShowing : {true, false}) {
        SCOPED_TRACE(byShowing ? "shown" : "asked for its selection");
        auto form = rt::New<frmList>();
        form->Load();
        forms::ListView& l = form->lvwResults;
        // Three rows by text; item 2 gets the tick before the sort.
        for (const char* name : {"Kesmo Tessity", "Kesmo Orbalt", "Kesmo Marlop"})
            l.ListItems().Add()->SetText(name);
        l.ListItems()(2)->SetChecked(true);
        l.ColumnHeaders()(2)->SetWidth(3000);
        l.SetSorted(true);
        // Even after the event loop runs, the hidden view has no model yet.
        forms::DoEvents();
        auto* tree = static_cast<QTreeView*>(l.Widget());
        EXPECT_EQ(tree->model(), nullptr);
        if (byShowing)
            form->Show();
        else
            EXPECT_FALSE(l.SelectedItem());
        ASSERT_NE(tree->model(), nullptr);
        ASSERT_EQ(tree->model()->rowCount(), 3);
        // Sorted by text the rows go Marlop, Orbalt, Tessity; the ticked second row added is now
        // row 1.
        EXPECT_EQ(tree->model()->index(0, 0).data().toString(), "Kesmo Marlop");
        EXPECT_EQ(tree->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(tree->header()->count(), 4);
        // Index 2's 3000 twips show as section 1's 200 pixels.
        EXPECT_EQ(tree->header()->sectionSize(1), 200);
        EXPECT_EQ(tree->header()->sectionSize(0), 192);
        form->Unload();
    }
}

// A shown window's view takes a column as it is added.
TEST_F(ListViewTest, ColumnAddedToAShownWindowShowsAtOnce) {
    forms::ListView& l = form->lvwResults;
    // Inserted at 1-based index 3, 0-based section 2, pushing "Your Version:" to 3; 1800 twips
    // make 120 pixels.
    l.ColumnHeaders().Add(3, "", "Maker:", 1800, forms::lvwColumnRight);
    QHeaderView* header = TreeOf(l)->header();
    ASSERT_EQ(header->count(), 5);
    EXPECT_EQ(HeaderText(l, 2), "Maker:");
    EXPECT_EQ(HeaderText(l, 3), "Your Version:");
    EXPECT_EQ(header->sectionSize(2), 120);
    // A right-aligned column shows right-aligned and vertically centred.
    EXPECT_EQ(TreeOf(l)->model()->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST_F(ListViewTest, MouseAndKeyEventsComeInTheOriginalsOrder) {
    forms::ListView& l = form->lvwResults;
    Row("Kesmo Tessity", "", "", "");
    Row("Kesmo Orbalt", "", "", "");
    // Lets the view lay out its rows before their rectangles are read.
    QApplication::processEvents();
    QTreeView* tree = TreeOf(l);
    // Row 1, column 1: on the row but away from the tick box.
    const QRect second = tree->visualRect(tree->model()->index(1, 1));
    auto& events = form->Events;

    Click(tree->viewport(), second.center());
    // On a row: press, item click, click, release.
    EXPECT_EQ(events,
              (std::vector<std::string>{"MouseDown1", "ItemClick Kesmo Orbalt", "Click", "MouseUp1"}));
    EXPECT_EQ(l.SelectedItem()->Text(), "Kesmo Orbalt");

    events.clear();
    const QRect first = tree->visualRect(tree->model()->index(0, 0));
    // Eight pixels into row 0's first cell, where the tick box is; that click fires Click before
    // ItemCheck and no ItemClick.
    const QPoint tick(first.left() + 8, first.center().y());
    Click(tree->viewport(), tick);
    EXPECT_EQ(events,
              (std::vector<std::string>{"MouseDown1", "Click", "ItemCheck Kesmo Tessity on", "MouseUp1"}));
    EXPECT_TRUE(l.ListItems()(1)->Checked());

    events.clear();
    Click(tree->viewport(), QPoint(10, tree->viewport()->height() - 5), Qt::RightButton);  // below the rows
    // 2 is the right button; away from the rows there is no click and no item click.
    EXPECT_EQ(events, (std::vector<std::string>{"MouseDown2", "MouseUp2"}));

    events.clear();
    MouseAt(tree->viewport(), QEvent::MouseButtonDblClick, second.center(), Qt::LeftButton);
    // Only the last event is fixed; those before it come from the press.
    EXPECT_EQ(events.back(), "DblClick");

    events.clear();
    // 112 is the Windows key code of F1, and 1 the Shift bit.
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QApplication::sendEvent(tree, &f1);
    EXPECT_EQ(events, (std::vector<std::string>{"KeyDown 112/1"}));

    events.clear();
    QHeaderView* header = tree->header();
    // Ten pixels into header section 2 clicks the column with Index 3, "Your Version:".
    Click(header->viewport(), QPoint(header->sectionPosition(2) + 10, header->height() / 2));
    EXPECT_EQ(events, (std::vector<std::string>{"ColumnClick Your Version:"}));
}

TEST_F(ListViewTest, RowsGoWithTheWindowAndANewLoadStartsFromTheDesign) {
    auto a = Row("Kesmo Tessity", "", "", "");
    // Unloading removes the rows, so a's calls raise errControlDeleted.
    form->Unload();
    EXPECT_EQ(ErrorOf([&] { a->Text(); }), forms::errControlDeleted);
    EXPECT_EQ(form->lvwResults.ColumnHeaders().Count(), 4);  // loads the window again
    EXPECT_EQ(Rows(form->lvwResults), 0);
    // The two images from Design, no more and no fewer.
    EXPECT_EQ(ImageCount(form->ilsIcons), 2);
}

// ---- image lists ----

TEST_F(ListViewTest, ImageListKeysIndexesAndErrors) {
    forms::ImageList& il = form->ilsIcons;
    auto& images = il.ListImages();
    // PositionOf gives the 0-based position for a key or a 1-based index: "Error" is 1, index 1 is
    // 0.
    EXPECT_EQ(il.PositionOf("Error"), 1);
    EXPECT_EQ(il.PositionOf(1), 0);
    // Find answers a key's or index's position, or -1 without raising: 3 is past the two images.
    EXPECT_EQ(il.Find("Product"), 0);
    EXPECT_EQ(il.Find(3), -1);
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"missing key", [&] { il.PositionOf("Caution"); }, forms::errElementNotFound},
        {"key in other case", [&] { il.PositionOf("error"); },
         forms::errElementNotFound},  // keys match exactly
        {"index past end", [&] { il.PositionOf(3); }, forms::errIndexOutOfBounds},
        {"index 0", [&] { il.PositionOf(0); }, forms::errIndexOutOfBounds},
        {"key twice", [&] { images.Add(Variant::Missing(), "Error", MakeBitmap(0, 0)); },
         forms::errKeyNotUnique},
        {"empty picture",
         [&] {
             // A picture of type PICTYPE_NONE holds no image to add.
             images.Add(Variant::Missing(), "Empty",
                        rt::New<platform::gdi::StdPicture>(int16_t(PICTYPE_NONE), nullptr, 0, 0, false));
         },
         481},
        {"add beyond end", [&] { images.Add(9, "Far", MakeBitmap(0, 0)); }, forms::errIndexOutOfBounds},
    };
    // Each failing case must leave the list as it was.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
    EXPECT_EQ(ImageCount(il), 2);  // nothing half-added
    // Inserting at index 1 puts "First" in front; "Product" moves to position 1 and "Error" to 2.
    auto first = images.Add(1, "First", MakeBitmap(0xFFFFFF, 0));
    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(il.PositionOf("Product"), 1);
    // White outside is not the magenta mask, so (0, 0) comes back opaque white.
    EXPECT_EQ(il.Image(0)->pixel(0, 0), 0xFFFFFFFFu);
    // A larger picture is scaled to the list's size.
    std::vector<uint32_t> big(32 * 32, 0x00FF00);
    // Appended at position 3, after First, Product and Error.
    images.Add(Variant::Missing(), "Big", CreateBitmap(32, 32, 1, 32, big.data()));
    EXPECT_EQ(il.PositionOf("Big"), 3);
    EXPECT_EQ(il.Image(3)->size(), QSize(16, 16));
    EXPECT_EQ(ImageCount(il), 4);
    // An image without a key is found by its index alone.
    images.Add(Variant::Missing(), "", MakeBitmap(0, 0));
    EXPECT_EQ(il.PositionOf(5), 4);
    EXPECT_EQ(il.Find(""), -1);
}

TEST_F(ListViewTest, ImageListMaskColourAndOverlayByPixel) {
    forms::ImageList& il = form->ilsIcons;
    // A mark: transparent (magenta) except a 2 x 2 corner of yellow at the bottom right.
    std::vector<uint32_t> bits(16 * 16, 0xFF00FF);
    for (int y = 14; y < 16; ++y)
        for (int x = 14; x < 16; ++x) bits[y * 16 + x] = 0xFFFF00;
    // The mark lands at position 2, after Product and Error.
    il.ListImages().Add(Variant::Missing(), "Key", CreateBitmap(16, 16, 1, 32, bits.data()));
    const QImage* product = il.Image(0);
    // Magenta outside is the mask colour, so it becomes alpha 0.
    EXPECT_EQ(qAlpha(product->pixel(0, 0)), 0);
    EXPECT_EQ(product->pixel(5, 5), 0xFF0000C0u);

    // Draws the "Key" image over "Product" and returns a picture; Type 1 is the OLE type of a
    // bitmap picture.
    auto overlay = il.Overlay("Product", "Key");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->Type(), 1);
    // Added at position 3 as "Product_Key".
    auto added = il.ListImages().Add(Variant::Missing(), "Product_Key", overlay);
    const QImage* marked = il.Image(3);
    EXPECT_EQ(qAlpha(marked->pixel(0, 0)), 0);      // transparent in both stays transparent
    EXPECT_EQ(marked->pixel(5, 5), 0xFF0000C0u);    // the product shows through the mark
    EXPECT_EQ(marked->pixel(15, 15), 0xFFFFFF00u);  // the mark on top
    EXPECT_EQ(ErrorOf([&] { il.Overlay("Product", "Missing"); }), forms::errElementNotFound);

    // The picture of an image carries the mask colour where the image is transparent.
    auto picture = added->Picture();
    const auto view =
        platform::gdi::BitmapPixels(reinterpret_cast<HBITMAP>(static_cast<intptr_t>(picture->Handle())));
    ASSERT_NE(view.pixels, nullptr);
    EXPECT_EQ(view.pixels[0] & 0xFFFFFF, 0xFF00FFu);
    // stride is in bytes, so stride / 4 pixels make a row: row 15, column 15 is the yellow corner.
    EXPECT_EQ(view.pixels[15 * view.stride / 4 + 15] & 0xFFFFFF, 0xFFFF00u);
}

// The same picture added for many entries, and the same overlay of it, end up as one shared image; a
// bitmap drawn on between two adds or a mask colour changed still give the pixels of the moment.
TEST_F(ListViewTest, RepeatedPicturesAndOverlaysShareOneImageAndFollowChanges) {
    forms::ImageList& il = form->ilsIcons;
    auto& images = il.ListImages();
    std::vector<uint32_t> bits(16 * 16, 0xFF00FF);
    for (int y = 14; y < 16; ++y)
        for (int x = 14; x < 16; ++x) bits[y * 16 + x] = 0xFFFF00;
    images.Add(Variant::Missing(), "Key", CreateBitmap(16, 16, 1, 32, bits.data()));
    // One picture, added below for A, B and C.
    auto icon = platform::gdi::StdPicture::FromBitmap(MakeBitmap(0xFF00FF, 0x00C000), true);
    for (const char* code : {"A", "B", "C"}) {
        images.Add(Variant::Missing(), code, icon);
        images.Add(Variant::Missing(), std::string(code) + "_Key", il.Overlay(code, "Key"));
    }
    const QImage* a = il.Image(il.PositionOf("A"));
    const QImage* aKey = il.Image(il.PositionOf("A_Key"));
    for (const char* code : {"B", "C"}) {
        // Equal cacheKey means the QImage data is shared, not held once per entry.
        EXPECT_EQ(il.Image(il.PositionOf(code))->cacheKey(), a->cacheKey()) << code;
        EXPECT_EQ(il.Image(il.PositionOf(std::string(code) + "_Key"))->cacheKey(), aKey->cacheKey()) << code;
    }
    EXPECT_EQ(aKey->pixel(5, 5), 0xFF00C000u);
    EXPECT_EQ(aKey->pixel(15, 15), 0xFFFFFF00u);
    EXPECT_EQ(qAlpha(aKey->pixel(0, 0)), 0);

    // The icon's bitmap drawn on: the next entry gets the new pixels, the earlier ones keep theirs.
    const HBITMAP handle = reinterpret_cast<HBITMAP>(static_cast<intptr_t>(icon->Handle()));
    // Writes blue into (5, 5) of the picture's own bitmap after A, B and C were added.
    platform::gdi::BitmapPixels(handle).pixels[5 * 16 + 5] = 0x0000FF;
    images.Add(Variant::Missing(), "D", icon);
    // D, added after the change, shows blue while A keeps its green.
    EXPECT_EQ(il.Image(il.PositionOf("D"))->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(il.Image(il.PositionOf("A"))->pixel(5, 5), 0xFF00C000u);
    // So does the overlay of the changed image, and an overlay picture drawn on before it is added.
    auto marked = il.Overlay("D", "Key");
    // The overlay picture is drawn on too, black at (6, 6), before it is added.
    platform::gdi::BitmapPixels(reinterpret_cast<HBITMAP>(static_cast<intptr_t>(marked->Handle())))
        .pixels[6 * 16 + 6] = 0x000000;
    images.Add(Variant::Missing(), "D_Key", marked);
    const QImage* dKey = il.Image(il.PositionOf("D_Key"));
    EXPECT_EQ(dKey->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(dKey->pixel(6, 6), 0xFF000000u);
    // A_Key, and a fresh overlay of A below, still show green at (6, 6): the change belongs to D
    // alone.
    EXPECT_EQ(il.Image(il.PositionOf("A_Key"))->pixel(6, 6), 0xFF00C000u);
    images.Add(Variant::Missing(), "A_Key2", il.Overlay("A", "Key"));
    EXPECT_EQ(il.Image(il.PositionOf("A_Key2"))->pixel(6, 6), 0xFF00C000u);

    // An overlay given to another list is taken by its pixels, under that list's own mask colour.
    form->ilsSort.ListImages().Add(Variant::Missing(), "Elsewhere", il.Overlay("A", "Key"));
    const QImage* elsewhere = form->ilsSort.Image(form->ilsSort.PositionOf("Elsewhere"));
    EXPECT_EQ(elsewhere->pixel(0, 0), 0xFFFF00FFu);
    EXPECT_EQ(elsewhere->pixel(15, 15), 0xFFFFFF00u);

    // A new mask colour applies to the same picture added again.
    il.SetMaskColor(0x00C000);  // OLE colour: green 0xC0, blue 0
    images.Add(Variant::Missing(), "E", icon);
    const QImage* e = il.Image(il.PositionOf("E"));
    // E's magenta outside is no longer the mask, so it stays opaque; its green square, now the
    // mask colour, turns transparent at (4, 4).
    EXPECT_EQ(e->pixel(0, 0), 0xFFFF00FFu);
    EXPECT_EQ(qAlpha(e->pixel(4, 4)), 0);
}

TEST_F(ListViewTest, IconsKeepTheirMaskAsTransparency) {
    // Mask white is transparent and black opaque: a two-pixel border is transparent and the 12 x
    // 12 centre shows the green colour bitmap.
    std::vector<uint32_t> colour(16 * 16, 0x00C000), mask(16 * 16, 0xFFFFFF);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) mask[y * 16 + x] = 0;
    // fIcon TRUE, hotspot (0, 0), then the mask and colour bitmaps.
    ICONINFO info{TRUE, 0, 0, CreateBitmap(16, 16, 1, 32, mask.data()),
                  CreateBitmap(16, 16, 1, 32, colour.data())};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they can be deleted at once.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    form->ilsIcons.ListImages().Add(Variant::Missing(), "Green", icon);
    // The icon is destroyed right after Add; the reads below show the list kept its pixels.
    DestroyIcon(icon);
    // Position 2, after Product and Error.
    const QImage* image = form->ilsIcons.Image(2);
    EXPECT_EQ(qAlpha(image->pixel(0, 0)), 0);
    EXPECT_EQ(image->pixel(8, 8), 0xFF00C000u);
}

}  // namespace
