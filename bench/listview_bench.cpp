// List view costs: filling 1,000 rows of 4 columns with icons, the control's text sort of 10,000 rows, and
// setting up and fitting 8 columns, each against a bare QTreeWidget doing the same work (same window size,
// columns, icon size).
#include <benchmark/benchmark.h>
#include <commctrl.h>
#include <windows.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

#include <iterator>
#include <string>
#include <vector>

#include "MedianRatio.h"
#include "forms/Form.h"
#include "forms/ImageList.h"
#include "forms/ListView.h"
#include "gdi/qtapp.h"

namespace {

// Keys of the four images in the form's image list; FillOurs picks them in turn by row, so row 5
// gets "Product_Key" (5 % 4 = 1).
const char* const kIcons[] = {"Product", "Product_Key", "Product_Error", "Product_Caution"};

// Builds a 16×16, 32-bit bitmap whose 3-pixel border holds the value the form later sets as the
// image list's mask colour, and whose centre 10×10 pixels (x and y from 3 to 12) take `colour`.
HBITMAP Square(uint32_t colour) {
    std::vector<uint32_t> bits(16 * 16, 0xFF00FF);
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x) bits[y * 16 + x] = colour;
    return CreateBitmap(16, 16, 1, 32, bits.data());
}

// The list view side: a checkboxed report-view list filling the form, four small icons and four
// 1440-wide columns with the same captions BareTree gives its header.
class frmBench : public forms::Form {
  public:
    forms::ListView lvwResults{this, "lvwResults"};
    forms::ImageList ilsIcons{this, "ilsIcons"};

  protected:
    void Design() override {
        SetClientSize(7200, 4800);
        lvwResults.Move(0, 0, 7200, 4800);
        lvwResults.SetView(forms::lvwReport);
        lvwResults.SetCheckboxes(true);
        ilsIcons.SetMaskColor(0xFF00FF);
        for (const char* key : kIcons)
            ilsIcons.ListImages().Add(rt::Variant::Missing(), key, Square(0xC00000));
        lvwResults.SetSmallIcons(&ilsIcons);
        for (const char* caption : {"Name:", "Result:", "Your Version:", "Upgrade Version:"})
            lvwResults.ColumnHeaders().Add(rt::Variant::Missing(), "", caption, 1440);
    }
};

// Spreads row names out of index order so the sort has work to do: row 0 gives 0, row 1 gives
// 7919, and row 2 gives 15838 % 10007 = 5831.
std::string Name(int i) {
    return "Kesmo Product " + std::to_string((i * 7919) % 10007);
}

// 480×320 pixels and 96-pixel sections are the form's 7200×4800 and 1440 divided by 15, so both
// sides lay out the same area; the tree is shown before filling, as the form is.
QTreeWidget* BareTree() {
    auto* tree = new QTreeWidget;
    tree->resize(480, 320);
    tree->setColumnCount(4);
    tree->setHeaderLabels({"Name:", "Result:", "Your Version:", "Upgrade Version:"});
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setIconSize(QSize(16, 16));
    for (int i = 0; i < 4; ++i) tree->header()->resizeSection(i, 96);
    tree->show();
    return tree;
}

// Clearing first keeps every iteration at exactly `rows` rows instead of piling them up; each row
// gets an icon, text, three sub-items and a check, as FillBare does.
void FillOurs(frmBench& form, int rows) {
    auto& items = form.lvwResults.ListItems();
    items.Clear();
    for (int i = 0; i < rows; ++i) {
        auto item = items.Add();
        item->SetSmallIcon(kIcons[i % 4]);
        item->SetText(Name(i));
        item->SetSubItems(1, "Upgrade Available");
        item->SetSubItems(2, "1.00.0015");
        item->SetSubItems(3, "1.02.0031");
        item->SetChecked(true);
    }
}

// Mirrors FillOurs item by item; each item is created with the tree as its parent, so clear() on
// the next call deletes the previous ones.
void FillBare(QTreeWidget* tree, const std::vector<QIcon>& icons, int rows) {
    tree->clear();
    for (int i = 0; i < rows; ++i) {
        auto* item = new QTreeWidgetItem(tree);
        item->setIcon(0, icons[static_cast<size_t>(i % 4)]);
        item->setText(0, QString::fromStdString(Name(i)));
        item->setText(1, QString::fromStdString("Upgrade Available"));
        item->setText(2, QString::fromStdString("1.00.0015"));
        item->setText(3, QString::fromStdString("1.02.0031"));
        item->setCheckState(0, Qt::Checked);
    }
}

// Four copies of one transparent 16×16 icon: the bare side pays for setting an icon, not for
// drawing distinct images.
std::vector<QIcon> BareIcons() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return std::vector<QIcon>(4, QIcon(pixmap));
}

void BM_ListViewFill1000(benchmark::State& state) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmBench>();
    form->Show();
    for (auto _ : state) {
        FillOurs(*form, 1000);
        // Handles the events the thousand adds queued inside the timed loop, so layout and
        // painting are counted on both sides.
        QApplication::processEvents();
        benchmark::DoNotOptimize(form->lvwResults.ListItems().end() - form->lvwResults.ListItems().begin());
    }
    form->Unload();
}
BENCHMARK(BM_ListViewFill1000)->Unit(benchmark::kMillisecond);

void BM_BareTreeWidgetFill1000(benchmark::State& state) {
    platform::EnsureQtApplication();
    QTreeWidget* tree = BareTree();
    const auto icons = BareIcons();
    for (auto _ : state) {
        FillBare(tree, icons, 1000);
        QApplication::processEvents();
        benchmark::DoNotOptimize(tree->topLevelItemCount());
    }
    delete tree;
}
BENCHMARK(BM_BareTreeWidgetFill1000)->Unit(benchmark::kMillisecond);

// Each iteration sorts the 10,000 rows by text, turning the order round every time.
void BM_ListViewSort10000(benchmark::State& state) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmBench>();
    form->Show();
    FillOurs(*form, 10000);
    // Sorting is turned on once, before the loop, with the rows already in; each iteration then
    // only changes the order.
    form->lvwResults.SetSorted(true);
    int32_t order = forms::lvwAscending;
    for (auto _ : state) {
        order = order == forms::lvwAscending ? forms::lvwDescending : forms::lvwAscending;
        form->lvwResults.SetSortOrder(order);
        benchmark::DoNotOptimize(form->lvwResults.ListItems()(1).Get());
    }
    form->Unload();
}
BENCHMARK(BM_ListViewSort10000)->Unit(benchmark::kMillisecond);

void BM_BareTreeWidgetSort10000(benchmark::State& state) {
    platform::EnsureQtApplication();
    QTreeWidget* tree = BareTree();
    FillBare(tree, BareIcons(), 10000);
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        tree->sortItems(0, order);
        benchmark::DoNotOptimize(tree->topLevelItem(0));
    }
    delete tree;
}
BENCHMARK(BM_BareTreeWidgetSort10000)->Unit(benchmark::kMillisecond);

// A window's design sets up its columns before the window shows, and its layout fits them to their
// texts more than once: each iteration adds 8 columns to a hidden list of 100 rows and sizes each to its
// contents and header twice.
const char* const kColumns[] = {
    "Name:", "Result:", "Your Version:", "Upgrade Version:", "Installed:", "Maker:", "Size:", "Licence:"};

void BM_ListViewColumns8(benchmark::State& state) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmBench>();
    // Load rather than Show: the window exists, so hWnd() can take messages, but it stays hidden.
    form->Load();
    FillOurs(*form, 100);
    forms::ListView& list = form->lvwResults;
    for (auto _ : state) {
        // Clearing the four design columns and then adding eight makes every iteration rebuild the
        // same set from nothing.
        list.ColumnHeaders().Clear();
        for (const char* caption : kColumns)
            list.ColumnHeaders().Add(rt::Variant::Missing(), "", caption, 1440);
        for (int pass = 0; pass < 2; ++pass)
            for (WPARAM column = 0; column < std::size(kColumns); ++column)
                SendMessageA(list.hWnd(), LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER & 0xFFFF);
        QApplication::processEvents();
        // Column 7 is the last of the eight; reading its width puts the fitted result to use.
        benchmark::DoNotOptimize(SendMessageA(list.hWnd(), LVM_GETCOLUMNWIDTH, 7, 0));
    }
    form->Unload();
}
BENCHMARK(BM_ListViewColumns8)->Unit(benchmark::kMillisecond);

void BM_BareTreeWidgetColumns8(benchmark::State& state) {
    platform::EnsureQtApplication();
    QTreeWidget* tree = BareTree();
    tree->hide();
    FillBare(tree, BareIcons(), 100);
    QStringList labels;
    for (const char* caption : kColumns) labels << caption;
    for (auto _ : state) {
        // Dropping to one column and then setting eight labels mirrors Clear and Add on the list
        // view, and resetting the sections to 96 mirrors the 1440 width each Add gives.
        tree->setColumnCount(1);
        tree->setHeaderLabels(labels);
        for (int column = 0; column < labels.size(); ++column) tree->header()->resizeSection(column, 96);
        for (int pass = 0; pass < 2; ++pass)
            for (int column = 0; column < labels.size(); ++column) tree->resizeColumnToContents(column);
        QApplication::processEvents();
        benchmark::DoNotOptimize(tree->header()->sectionSize(7));
    }
    delete tree;
}
BENCHMARK(BM_BareTreeWidgetColumns8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each triple pairs a list view benchmark with its bare QTreeWidget counterpart, all three
    // reported under the counter x_bare.
    return benchratio::Main(argc, argv,
                            {{"BM_ListViewFill1000", "BM_BareTreeWidgetFill1000", "x_bare"},
                             {"BM_ListViewSort10000", "BM_BareTreeWidgetSort10000", "x_bare"},
                             {"BM_ListViewColumns8", "BM_BareTreeWidgetColumns8", "x_bare"}});
}
