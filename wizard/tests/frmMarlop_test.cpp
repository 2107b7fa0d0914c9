// The wizard window on real hives, the registered upgrade-check library and maker-service on loopback,
// drawn offscreen: the load step, the pages, the check run with its rows and marks, Cancel, sorting, the
// pop-up menu's commands and the stored start page.
#include <QAbstractItemView>
#include <QApplication>
#include <QBackingStore>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

#include <forms/Help.h>
#include <forms/HelpTestHooks.h>
#include <forms/Internal.h>

#include <forms/ListViewTestHooks.h>
#include "WindowsFixture.h"
#include "platform/shell/tests/OpenerRecord.h"
#include "wizard/frmAbout.h"
#include "wizard/modTovApplication.h"

using namespace wizardtest;

namespace {

const char* const Catalogue =
    "[OFFICE]\nVersion=2.00.0041\n"
    "[BACKUP]\nVersion=3.10.0005\n"
    "[PAINT]\nVersion=5.00.0100\n"
    "[DATABASE]\nVersion=7.03.0001\nRequiresLicenseKey=1\n"
    "[ARCHIVE]\nVersion=1.00.0001\nRequiresLicenseKey=1\n"
    "[WITHDRAWN]\nError=Product withdrawn\nRequiresLicenseKey=1\n";

// A window of the test's own whose timer clicks Cancel of the progress window while it shows the product
// named: the click waits in the queue until the run lets messages through before its next product.
class CancelClicker : public forms::Form {
  public:
    forms::Timer tmrClick{this, "tmrClick"};
    std::string product;
    bool clicked = false;
    CancelClicker() {
        tmrClick.Tick = [this] {
            for (forms::Form* form : forms::LoadedForms())
                if (auto* progress = dynamic_cast<frmProgress*>(form))
                    if (!clicked && progress->lblProduct.Caption() == product) {
                        clicked = true;
                        progress->cmdCancel.Click();
                    }
        };
    }

  protected:
    void Design() override { tmrClick.SetInterval(1); }
};

class WizardWindow : public WindowsTest {
  protected:
    void AddDemoProducts() {
        AddProduct("OFFICE", "Kesmo Office Suite", "2.0.0.40", "office");
        AddProduct("BACKUP", "Kesmo Backup Manager", "3.10.0.5", "backup");
        AddProduct("PAINT", "Kesmo Paint Studio", "5.0.0.120", "paint");
        AddProduct("MAIL", "Kesmo Mail Gateway", "", "mail");
        AddProduct("DATABASE", "Kesmo Database Server", "7.2.0.300", "database");
        SetCatalogue(Catalogue);
    }
    // Next from page 2: the check run.
    void RunCheck(frmMarlop& wizard) {
        if (wizard.PageController()->CurrentPage() == 1) wizard.cmdAction(3).Click();
        wizard.cmdAction(3).Click();
        forms::DoEvents();
    }
    std::string IconOf(const rt::ObjPtr<forms::ListItem>& item) {
        return ImageKeyText(item->SmallIcon().AsString());
    }
};

}  // namespace

TEST_F(WizardWindow, LoadStepListsProductsWithVersionsIconsAndMarks) {
    AddDemoProducts();
    PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "NONAME",
              (dir / "notes.txt").string());
    std::ofstream(dir / "notes.txt") << "plain text, no version resource";
    PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Products\\Icons", "NONAME",
              (dir / "notes.txt").string());
    auto wizard = OpenWizard();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Rows(wizard->lvwProducts), (std::vector<std::string>{
                                             "Kesmo Office Suite|2.00.0040",
                                             "Kesmo Backup Manager|3.10.0005",
                                             "Kesmo Paint Studio|5.00.0120",
                                             "Kesmo Mail Gateway|File not found",
                                             "Kesmo Database Server|7.02.0300",
                                             "|",
                                         }));
    std::vector<std::string> icons, tags;
    for (const auto& item : wizard->lvwProducts.ListItems()) {
        icons.push_back(IconOf(item));
        tags.push_back(item->Tag());
        EXPECT_TRUE(item->Checked());
    }
    EXPECT_EQ(icons,
              (std::vector<std::string>{"OFFICE", "BACKUP", "PAINT", "MAIL_Error", "DATABASE", "NONAME"}));
    EXPECT_EQ(tags, (std::vector<std::string>{"OFFICE", "BACKUP", "PAINT", "MAIL", "DATABASE", "NONAME"}));
    // Three design marks, then four images per product in the order C, C_Key, C_Error, C_Caution.
    forms::ImageList& images = wizard->ilsIcons;
    ASSERT_EQ(ImageCount(images), 3 + 6 * 4);
    EXPECT_EQ(images.Find("Caution"), 0);
    EXPECT_EQ(images.Find(ProductImageKey("OFFICE")), 3);
    EXPECT_EQ(images.Find(ProductImageKey("OFFICE", "_Key")), 4);
    EXPECT_EQ(images.Find(ProductImageKey("OFFICE", "_Error")), 5);
    EXPECT_EQ(images.Find(ProductImageKey("OFFICE", "_Caution")), 6);
    EXPECT_EQ(images.Find(ProductImageKey("BACKUP")), 7);
    // The program registered itself.
    EXPECT_EQ(
        ReadRaw(HKEY_LOCAL_MACHINE, "Software\\Kesmo Software\\Install Paths", "Kesmo Marlop Wizard 1").first,
        static_cast<DWORD>(REG_SZ));
    Snap(*wizard, "page1-welcome");
    wizard->cmdAction(3).Click();
    Snap(*wizard, "page2-products");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardWindow, ImageKeysOfProductCodesNeverCollide) {
    for (const char* code : {"Key", "Error", "A", "A_Key", "P1:A", "with space", "a&b%c\"d", "Caution"})
        AddProduct(code, std::string("Product ") + code, "1.0.0.1", "");
    AddProduct(std::string(300, 'Z'), "Long code", "1.0.0.1", "");
    auto wizard = OpenWizard();
    EXPECT_EQ(RowCount(wizard->lvwProducts), 9);
    EXPECT_EQ(ImageCount(wizard->ilsIcons), 3 + 9 * 4);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardWindow, NoProductsGivesTheMessageAndAnEmptyList) {
    auto wizard = OpenWizard();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "No products have been registered for Marloping.");
    EXPECT_EQ(boxes[0].Icon, forms::vbExclamation);
    EXPECT_EQ(boxes[0].Title, "Kesmo Marlop Wizard");
    EXPECT_EQ(RowCount(wizard->lvwProducts), 0);
    EXPECT_EQ(wizard->PageController()->CurrentPage(), 1);
}

TEST_F(WizardWindow, PagesSetHeaderButtonsAndVisibility) {
    AddDemoProducts();
    auto wizard = OpenWizard();
    struct Page {
        int32_t page;
        const char* header;
        bool back, next, finish;
    } pages[] = {{1, "Welcome", false, true, false},
                 {2, "Select products to include in the Marlop process", true, true, false},
                 {3, "", true, false, true}};
    for (const Page& p : pages) {
        if (p.page == 2) wizard->cmdAction(3).Click();
        if (p.page == 3) RunCheck(*wizard);
        EXPECT_EQ(wizard->PageController()->CurrentPage(), p.page);
        EXPECT_EQ(wizard->lblDescription.Caption(), p.header);
        EXPECT_EQ(wizard->cmdAction(2).Enabled(), p.back);
        EXPECT_EQ(wizard->cmdAction(3).Enabled(), p.next);
        EXPECT_EQ(wizard->cmdAction(4).Enabled(), p.finish);
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(wizard->fraWizard(i).Visible(), i == p.page) << p.page;
    }
    Snap(*wizard, "page3-results");
    // Back from 3 keeps the rows.
    wizard->cmdAction(2).Click();
    EXPECT_EQ(wizard->PageController()->CurrentPage(), 2);
    EXPECT_EQ(RowCount(wizard->lvwResults), 5);
    // Each command button carries its context number into the program's help.
    for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(wizard->cmdAction(i).HelpContextID(), 3008 - i) << i;
    EXPECT_EQ(wizard->cmdResults.HelpContextID(), 3009);
}

TEST_F(WizardWindow, CheckRunShowsEachResultWithItsLookAndMark) {
    AddDemoProducts();
    auto wizard = OpenWizard();
    RunCheck(*wizard);
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    EXPECT_EQ(Rows(wizard->lvwResults),
              (std::vector<std::string>{
                  "Kesmo Office Suite|Upgrade Available|2.00.0040|2.00.0041",
                  "Kesmo Backup Manager|No Upgrade Available|3.10.0005|",
                  "Kesmo Paint Studio|No Upgrade Available|5.00.0120|5.00.0100",
                  "Kesmo Mail Gateway|Primary version file not found|File not found|",
                  "Kesmo Database Server|Upgrade Available|7.02.0300|7.03.0001",
              }));
    struct Look {
        const char* icon;
        bool bold;
        OLE_COLOR colour;
    } looks[] = {{"OFFICE", true, 0x80000008},
                 {"BACKUP", false, 0x80000008},
                 {"PAINT_Caution", false, 0x80000010},
                 {"MAIL_Error", false, 0x000080},
                 {"DATABASE_Key", true, 0x80000008}};
    int n = 0;
    for (const auto& item : wizard->lvwResults.ListItems()) {
        EXPECT_EQ(IconOf(item), looks[n].icon);
        EXPECT_EQ(item->Bold(), looks[n].bold) << n;
        EXPECT_EQ(item->ForeColor(), looks[n].colour) << n;
        ++n;
    }
    EXPECT_TRUE(wizard->cmdAction(4).Enabled());
    EXPECT_FALSE(wizard->Running());
    EXPECT_TRUE(Calls().empty());
}

// Both lists with many products whose names run from 20 to 60 characters and whose results are the
// longest texts (a server error text of 200 characters among them): every name shows whole up to the
// name column's design width, every other text shows whole, a name still cut carries its whole text as
// tool tip, and the horizontal scroll bar shows exactly when the columns are wider than the list. Run at
// scale factor 1 (wizard_test) and 2 (wizard_lists_scale2_test).
class WizardLists : public WizardWindow, public ::testing::WithParamInterface<int> {
  protected:
    // A name of 20 to 60 characters, each one different.
    static std::string ProductName(int i) {
        static const char* const words[] = {"Enterprise", "Warehouse", "Planning", "Backup",
                                            "Studio",     "Gateway",   "Server",   "Suite"};
        const size_t length = 20 + static_cast<size_t>(i * 7) % 41;
        std::string name = "Kesmo " + std::to_string(i);
        for (size_t w = static_cast<size_t>(i); name.size() < length; ++w)
            name += std::string(" ") + words[w % std::size(words)];
        name.resize(length);
        if (name.back() == ' ') name.back() = 'X';
        return name;
    }
    // The catalogue entry of product i: each kind of result, with the longest texts it can have.
    static std::string Entry(int i) {
        const std::string code = "P" + std::to_string(i);
        switch (i % 4) {
            case 0:
                return "[" + code + "]\nVersion=10.99.9999\nRequiresLicenseKey=1\n";
            case 1:
                return "[" + code + "]\nError=" + std::string(175, 'e') + " (the service's own text)\n";
            case 2:
                return "[" + code + "]\nVersion=1.00.0001\n";
            default:
                return "[" + code + "]\nVersion=2.00.0040\n";
        }
    }

    // What the list shows, measured as the list view measures its cells.
    static void ExpectReadable(forms::ListView& list, int32_t nameDesignTwips, const std::string& what) {
        SCOPED_TRACE(what);
        forms::DoEvents();
        auto* view = forms::JoinedView(list);
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        QHeaderView* header = view->header();
        const int nameDesign = nameDesignTwips / 15;
        int longestName = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            longestName = std::max(longestName, view->sizeHintForIndex(model->index(r, 0)).width());
        EXPECT_GE(header->sectionSize(0), std::min(longestName, nameDesign));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex name = model->index(r, 0);
            const QVariant tip = name.data(Qt::ToolTipRole);
            if (view->sizeHintForIndex(name).width() <= nameDesign) {
                EXPECT_FALSE(tip.isValid()) << name.data().toString().toStdString();
            } else if (view->sizeHintForIndex(name).width() > header->sectionSize(0)) {
                EXPECT_EQ(tip.toString(), name.data().toString());
            }
            for (int c = 1; c < model->columnCount(); ++c)
                ASSERT_FALSE(model->index(r, c).data(Qt::ToolTipRole).isValid())
                    << model->index(r, c).data().toString().toStdString();
        }
        for (int c = 1; c < model->columnCount(); ++c)
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
        const bool wider = header->length() > view->viewport()->width();
        EXPECT_EQ(view->horizontalScrollBar()->isVisible(), wider)
            << header->length() << " in " << view->viewport()->width();
    }
};

TEST_P(WizardLists, NamesAndResultsCanBeRead) {
    const int count = GetParam();
    std::string catalogue;
    for (int i = 0; i < count; ++i) {
        AddProduct("P" + std::to_string(i), ProductName(i), i % 4 == 3 ? "2.0.0.40" : "1.0.0.1",
                   i % 2 ? "office" : "backup");
        catalogue += Entry(i);
    }
    SetCatalogue(catalogue);
    auto wizard = OpenWizard();
    const std::string scale = std::to_string(qRound(qApp->devicePixelRatio()));
    const std::string name = "lists-" + std::to_string(count) + "-scale" + scale;
    wizard->cmdAction(3).Click();
    ExpectReadable(wizard->lvwProducts, 4600, "products, " + name);
    Snap(*wizard, name + "-page2");
    RunCheck(*wizard);
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    ASSERT_EQ(RowCount(wizard->lvwResults), count);
    EXPECT_EQ(wizard->lvwResults.ListItems()(2)->SubItems(1).size(), 200u);
    ExpectReadable(wizard->lvwResults, 2880, "results, " + name);
    // The results need more than the list's width: it scrolls sideways.
    EXPECT_TRUE(qobject_cast<QTreeView*>(wizard->lvwResults.Widget())->horizontalScrollBar()->isVisible());
    Snap(*wizard, name + "-page3");
    // Scrolled to its right end, the list shows the whole error text.
    auto* results = forms::JoinedView(wizard->lvwResults);
    results->horizontalScrollBar()->setValue(results->horizontalScrollBar()->maximum());
    Snap(*wizard, name + "-page3-scrolled");
    EXPECT_FALSE(wizard->lvwResults.SelectedItem());
    EXPECT_FALSE(results->currentIndex().isValid());
    EXPECT_TRUE(Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Products, WizardLists, ::testing::Values(5, 200, 2000));

// With short texts the columns fit the list: no scroll bar, and the name takes the room left.
TEST_F(WizardWindow, ShortTextsFitTheListWithoutScrolling) {
    AddProduct("ACE", "Kesmo Ace", "1.0.0.1", "office");
    AddProduct("BEE", "Kesmo Bee", "1.0.0.1", "backup");
    SetCatalogue("[ACE]\nVersion=1.00.0001\n[BEE]\nVersion=1.00.0001\n");
    auto wizard = OpenWizard();
    RunCheck(*wizard);
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    for (forms::ListView* list : {&wizard->lvwProducts, &wizard->lvwResults}) {
        auto* view = forms::JoinedView(*list);
        ASSERT_NE(view, nullptr);
        int32_t widths = 0;
        for (int32_t c = 1; c <= list->ColumnHeaders().Count(); ++c)
            widths += list->ColumnHeaders().Item(rt::Variant(c))->Width();
        EXPECT_EQ(widths, list->ColumnSpace()) << list->Name();
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible()) << list->Name();
        for (int r = 0; r < view->model()->rowCount(); ++r)
            for (int c = 0; c < view->model()->columnCount(); ++c)
                EXPECT_FALSE(view->model()->index(r, c).data(Qt::ToolTipRole).isValid()) << list->Name();
    }
}

// F1 on a focused control shows the program's own help text for it; the caption has What's This.
TEST_F(WizardWindow, F1ShowsTheHelpTextOfTheFocusedControl) {
    AddDemoProducts();
    auto wizard = OpenWizard();
    EXPECT_TRUE(wizard->Window()->windowFlags() & Qt::WindowContextHelpButtonHint);
    wizard->cmdAction(3).Click();
    const struct {
        forms::Control* control;
        const char* begins;
    } cases[] = {{&wizard->cmdAction(3), "Goes to the next step"},
                 {&wizard->cmdAction(1), "Closes the Wizard without checking"},
                 {&wizard->lvwProducts, "The Kesmo products installed"}};
    for (const auto& c : cases) {
        c.control->SetFocus();
        forms::DoEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << c.begins;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
        EXPECT_EQ(forms::LastHelpShown().rfind(c.begins, 0), 0u) << forms::LastHelpShown();
    }
    for (int32_t context = 3004; context <= 3012; ++context)
        EXPECT_FALSE(forms::HelpText(context).empty()) << context;
}

// The panels' About entry opens the program's About box, modally.
TEST_F(WizardWindow, ThePanelsAboutEntryOpensTheAboutBox) {
    auto wizard = OpenWizard();
    std::string shown;
    QTimer::singleShot(0, [&] {
        for (forms::Form* form : forms::LoadedForms())
            if (auto* about = dynamic_cast<frmAbout*>(form)) {
                shown = about->Window()->windowTitle().toStdString();
                about->Unload();
            }
    });
    wizard->fraWizard1->About();
    EXPECT_EQ(shown, "About Kesmo Marlop Wizard");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardWindow, KeyMarkGivesWayToCautionAndError) {
    AddProduct("ARCHIVE", "Kesmo Archive", "1.0.0.5", "backup");             // outdated, key field 1
    AddProduct("WITHDRAWN", "Kesmo Withdrawn", "1.0.0.5", "paint");          // error text, key field 1
    AddProduct("DATABASE", "Kesmo Database Server", "7.3.0.1", "database");  // same version, key field 1
    SetCatalogue(Catalogue);
    auto wizard = OpenWizard();
    RunCheck(*wizard);
    std::vector<std::string> icons;
    for (const auto& item : wizard->lvwResults.ListItems()) icons.push_back(IconOf(item));
    EXPECT_EQ(icons, (std::vector<std::string>{"ARCHIVE_Caution", "WITHDRAWN_Error", "DATABASE_Key"}));
    EXPECT_EQ(wizard->lvwResults.ListItems().Item(rt::Variant(2))->SubItems(1), "Product withdrawn");
}

TEST_F(WizardWindow, NothingTickedKeepsPageTwoWithItsMessage) {
    AddDemoProducts();
    auto wizard = OpenWizard();
    RunCheck(*wizard);
    wizard->cmdAction(2).Click();
    boxes.clear();
    for (const auto& item : wizard->lvwProducts.ListItems()) item->SetChecked(false);
    wizard->cmdAction(3).Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "No products have been selected to upgrade.");
    EXPECT_EQ(boxes[0].Icon, forms::vbInformation);
    EXPECT_EQ(wizard->PageController()->CurrentPage(), 2);
    EXPECT_EQ(RowCount(wizard->lvwResults), 5);  // the old rows stay
}

// Cancel stops the run at once, also while the service is still sending the answer of the product being
// checked (an answer that would come 20 seconds late): that product gets no row, and page 2 stays with
// the rows of the products before it, whichever ticked product the window names, the last one included.
// Closing the progress window through the window manager (it has no close box, but Alt+F4) is the same.
TEST_F(WizardWindow, CancelStopsTheRunAtOnceInTheMiddleOfASlowAnswer) {
    AddDemoProducts();
    const std::pair<const char*, const char*> ticked[] = {{"OFFICE", "Kesmo Office Suite"},
                                                          {"BACKUP", "Kesmo Backup Manager"},
                                                          {"PAINT", "Kesmo Paint Studio"}};
    // The slow answer has begun once the product's request has reached the service.
    const auto SlowAnswerBegun = [this](const std::string& code) {
        auto seen = service->Requests();
        return !seen.empty() && seen.back().find("productid=" + code + "&") != std::string::npos;
    };
    struct Case {
        int32_t slow;  // the ticked product whose answer is slow and during which the user cancels
        bool byClosingTheWindow;
    } cases[] = {{0, false}, {1, false}, {2, false}, {1, true}};
    for (const auto [slow, byClosingTheWindow] : cases) {
        // The products before the slow one answer at once.
        std::string catalogue;
        for (int32_t i = 0; i < 3; ++i)
            catalogue += std::string("[") + ticked[i].first + "]\nVersion=9.00.0001\n" +
                         (i >= slow ? "@Delay=20000\n" : "");
        SetCatalogue(catalogue);
        auto wizard = OpenWizard();
        wizard->cmdAction(3).Click();
        int n = 0;
        for (const auto& item : wizard->lvwProducts.ListItems()) item->SetChecked(n++ < 3);
        auto clicker = rt::New<CancelClicker>();
        clicker->product = ticked[slow].second;
        std::chrono::steady_clock::time_point clickedAt;
        clicker->tmrClick.Tick = [&] {
            for (forms::Form* form : forms::LoadedForms())
                if (auto* progress = dynamic_cast<frmProgress*>(form))
                    if (!clicker->clicked && progress->lblProduct.Caption() == clicker->product &&
                        SlowAnswerBegun(ticked[slow].first)) {
                        clicker->clicked = true;
                        clickedAt = std::chrono::steady_clock::now();
                        if (byClosingTheWindow)
                            progress->Window()->close();
                        else
                            progress->cmdCancel.Click();
                    }
        };
        clicker->Load();
        wizard->cmdAction(3).Click();
        const auto stopped = std::chrono::steady_clock::now();
        clicker->Unload();
        ASSERT_TRUE(clicker->clicked) << ticked[slow].second;
        EXPECT_LT(stopped - clickedAt, std::chrono::milliseconds(500)) << ticked[slow].second;
        EXPECT_EQ(RowCount(wizard->lvwResults), slow) << ticked[slow].second;
        EXPECT_EQ(wizard->PageController()->CurrentPage(), 2) << ticked[slow].second;
        EXPECT_FALSE(wizard->Running());
        EXPECT_EQ(wizard->cmdAction(2).Enabled(), true);
        EXPECT_EQ(wizard->cmdAction(3).Enabled(), true);
        EXPECT_EQ(wizard->cmdAction(4).Enabled(), false);  // Finish is not left enabled on page 2
        EXPECT_TRUE(wizard->lvwProducts.Enabled());
        bool progressOpen = false;
        for (forms::Form* form : forms::LoadedForms())
            progressOpen |= dynamic_cast<frmProgress*>(form) != nullptr;
        EXPECT_FALSE(progressOpen);
        wizard->Unload();
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardWindow, ClosingDuringTheRunActsAsCancelAndClosesAfterIt) {
    AddDemoProducts();
    // The second product's answer is slow, so that the run still waits for it when the timer first ticks
    // (at the clock tick after 10 ms, however short its interval).
    std::string catalogue = Catalogue;
    const std::string backup = "[BACKUP]\nVersion=3.10.0005\n";
    catalogue.replace(catalogue.find(backup), backup.size(), backup + "@Delay=2000\n");
    SetCatalogue(catalogue);
    auto wizard = OpenWizard();
    wizard->cmdAction(3).Click();
    int closes = 0;
    auto clicker = rt::New<CancelClicker>();
    clicker->product = "Kesmo Office Suite";
    clicker->tmrClick.Tick = [&] {
        if (wizard->Running() && closes++ == 0) wizard->Unload();  // the window's close box, as the user
    };
    clicker->Load();
    wizard->cmdAction(3).Click();
    clicker->Unload();
    forms::DoEvents();
    EXPECT_FALSE(wizard->IsLoaded());
    EXPECT_LE(RowCount(wizard->lvwResults), 2);
    EXPECT_TRUE(Calls().empty());
}

// While a product's check runs, the progress window on screen names that product: the row of the window
// holding the product's name, as last painted, is taken when the check's request reaches the service and
// compared with the same row drawn afresh with that name.
TEST_F(WizardWindow, ProgressWindowShowsTheProductBeingChecked) {
    AddDemoProducts();
    const std::map<std::string, std::string> names = {{"OFFICE", "Kesmo Office Suite"},
                                                      {"BACKUP", "Kesmo Backup Manager"},
                                                      {"PAINT", "Kesmo Paint Studio"},
                                                      {"DATABASE", "Kesmo Database Server"}};
    auto wizard = OpenWizard();
    wizard->cmdAction(3).Click();
    // In the pixels of a picture of the window: at a scale factor above 1 it holds more than one a point.
    const auto nameRow = [](frmProgress& progress, qreal ratio) {
        const int32_t twips = forms::Screen.TwipsPerPixelY();
        const QRect row(0, progress.lblProduct.Top() / twips, progress.Window()->width(),
                        progress.lblProduct.Height() / twips);
        return QRect(row.topLeft() * ratio, row.size() * ratio);
    };
    struct OnScreen {
        std::mutex lock;
        std::condition_variable taken;
        std::string wanted;                                // product whose request waits for a picture
        std::vector<std::pair<std::string, QImage>> seen;  // product code, its name's row as on screen
    } screen;
    // The run lets messages through while a product's request waits: there the window's own thread copies
    // the progress window's picture, since only that thread may read a backing store it may replace.
    auto finder = rt::New<CancelClicker>();
    finder->tmrClick.Tick = [&] {
        std::lock_guard<std::mutex> guard(screen.lock);
        if (screen.wanted.empty()) return;
        for (forms::Form* form : forms::LoadedForms())
            if (auto* progress = dynamic_cast<frmProgress*>(form)) {
                QPaintDevice* device = progress->Window()->backingStore()->paintDevice();
                if (!device || device->devType() != QInternal::Image) return;
                const auto* painted = static_cast<QImage*>(device);
                screen.seen.emplace_back(screen.wanted,
                                         painted->copy(nameRow(*progress, painted->devicePixelRatio()))
                                             .convertToFormat(QImage::Format_RGB32));
                screen.wanted.clear();
                screen.taken.notify_all();
            }
    };
    // The request is held until the picture is taken, so it shows the window while this product is checked.
    service->Server().set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
        const auto code = request.target.find("productid=");
        if (code == std::string::npos) return httplib::Server::HandlerResponse::Unhandled;
        std::unique_lock<std::mutex> guard(screen.lock);
        screen.wanted = request.target.substr(code + 10, request.target.find('&', code) - code - 10);
        screen.taken.wait_for(guard, std::chrono::seconds(10), [&] { return screen.wanted.empty(); });
        screen.wanted.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    finder->Load();
    wizard->cmdAction(3).Click();
    finder->Unload();
    service->Server().set_pre_routing_handler(nullptr);
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    ASSERT_GE(screen.seen.size(), 3u);

    auto expected = rt::New<frmProgress>();
    expected->Show(forms::vbModeless);
    forms::DoEvents();
    for (const auto& [code, row] : screen.seen) {
        ASSERT_TRUE(names.count(code)) << code;
        expected->lblProduct.SetCaption(names.at(code));
        const QImage shot = expected->Window()->grab().toImage();
        const QImage drawn =
            shot.copy(nameRow(*expected, shot.devicePixelRatio())).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(row, drawn) << "the window showed another name while " << names.at(code) << " was checked";
    }
    expected->Unload();
}

// A product name longer than the progress window is wide ends in "..." inside the window, whole as tool
// tip; a short one shows as it is.
TEST_F(WizardWindow, ProgressWindowNamesALongProductWithinItsEdge) {
    auto progress = rt::New<frmProgress>();
    progress->Show(forms::vbModeless);
    const std::string longName = "Kesmo Enterprise Resource Planning and Warehouse Management Suite 2026";
    for (const std::string& name : {std::string("Kesmo Office Suite"), longName}) {
        SCOPED_TRACE(name);
        progress->lblProduct.SetCaption(name);
        forms::DoEvents();
        auto* label = static_cast<forms::LabelWidget*>(progress->lblProduct.Widget());
        EXPECT_LE(label->geometry().right(), progress->Window()->width() - 15);
        EXPECT_EQ(label->Elided(), name == longName);
        EXPECT_EQ(label->toolTip().toStdString(), name == longName ? name : "");
        Snap(*progress, name == longName ? "progress-long-name" : "progress-short-name");
    }
    progress->Unload();
}

TEST_F(WizardWindow, ColumnClicksSortAndMarkTheHeader) {
    AddDemoProducts();
    auto wizard = OpenWizard();
    wizard->cmdAction(3).Click();
    auto& list = wizard->lvwProducts;
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& item : list.ListItems()) out.push_back(item->Text());
        return out;
    };
    auto click = [&](int32_t column) { list.ColumnClick(list.ColumnHeaders().Item(rt::Variant(column))); };
    // The first click on "Name:" counts as a second click on the initial sort column: descending.
    click(1);
    EXPECT_EQ(names().front(), "Kesmo Paint Studio");
    EXPECT_EQ(list.ColumnHeaders().Item(rt::Variant(1))->Icon(), 2);
    click(1);
    EXPECT_EQ(names().front(), "Kesmo Backup Manager");
    EXPECT_EQ(list.ColumnHeaders().Item(rt::Variant(1))->Icon(), 1);
    click(2);
    EXPECT_EQ(names().front(), "Kesmo Office Suite");  // "2.00.0040" first by text
    EXPECT_EQ(list.ColumnHeaders().Item(rt::Variant(1))->Icon(), 0);
    EXPECT_EQ(list.ColumnHeaders().Item(rt::Variant(2))->Icon(), 1);
    // The results follow the product list's order.
    RunCheck(*wizard);
    EXPECT_EQ(wizard->lvwResults.ListItems().Item(rt::Variant(1))->Text(), "Kesmo Office Suite");
    EXPECT_EQ(wizard->lvwResults.ListItems().Item(rt::Variant(5))->Text(), "Kesmo Mail Gateway");
    Snap(*wizard, "page3-results-sorted");
}

TEST_F(WizardWindow, SelectMenuCommandsTickUntickAndInvert) {
    AddDemoProducts();
    auto wizard = OpenWizard();
    wizard->cmdAction(3).Click();
    auto ticks = [&] {
        std::string out;
        for (const auto& item : wizard->lvwProducts.ListItems()) out += item->Checked() ? "x" : ".";
        return out;
    };
    wizard->mnuSelectAll1.Click();
    EXPECT_EQ(ticks(), ".....");
    wizard->lvwProducts.ListItems().Item(rt::Variant(2))->SetChecked(true);
    wizard->mnuSelectInvert.Click();
    EXPECT_EQ(ticks(), "x.xxx");
    wizard->mnuSelectAll0.Click();
    EXPECT_EQ(ticks(), "xxxxx");
}

TEST_F(WizardWindow, FinishStoresTheStartPageAndCancelDoesNot) {
    AddDemoProducts();
    const std::string key = "SOFTWARE\\Kesmo Software\\Marlop Wizard\\Version 1\\";
    auto wizard = OpenWizard();
    wizard->cmdAction(1).Click();  // Cancel
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, key, "StartPage").first, 0u);
    wizard = OpenWizard();
    RunCheck(*wizard);
    wizard->cmdAction(4).Click();  // Finish with the box ticked
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, key, "StartPage"),
              std::make_pair(DWORD(REG_DWORD), std::string("\2\0\0\0", 4)));
    wizard = OpenWizard();
    EXPECT_EQ(wizard->PageController()->CurrentPage(), 2);
    wizard->cmdAction(2).Click();
    EXPECT_EQ(wizard->chkNoShow.Value(), 1);
    wizard->chkNoShow.SetValue(0);
    wizard->cmdAction(3).Click();
    RunCheck(*wizard);
    wizard->cmdAction(4).Click();
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, key, "StartPage").second, std::string("\1\0\0\0", 4));
    // Stored pages outside 1 to 3, or not numbers, open the first page; 3 opens the empty results page.
    for (const auto& [value, page] :
         std::vector<std::pair<std::string, int32_t>>{{"3", 3}, {"0", 1}, {"4", 1}, {"two", 1}, {"-1", 1}}) {
        PutString(HKEY_CURRENT_USER, key, "StartPage", value);
        wizard = OpenWizard();
        EXPECT_EQ(wizard->PageController()->CurrentPage(), page) << value;
        if (page == 3) {
            EXPECT_TRUE(wizard->cmdAction(4).Enabled());
        }
        wizard->Unload();
    }
    EXPECT_TRUE(Calls().empty());
}

// The product list is filled while page 1 shows; however page 2 is reached (Next, or a stored start page of
// 2), it shows with its columns fitted to the names, the same widths either way.
TEST_F(WizardWindow, ProductColumnsAreFittedHoweverPageTwoIsReached) {
    AddProduct("LONG", "Kesmo Enterprise Warehouse Planning Backup Studio Gateway", "1.0.0.1", "office");
    AddProduct("MID", "Kesmo Warehouse Planning Studio", "1.0.0.1", "backup");
    AddProduct("S", "Kesmo S", "1.0.0.1", "office");
    const auto widths = [](frmMarlop& wizard) {
        std::vector<int32_t> all;
        for (int32_t c = 1; c <= wizard.lvwProducts.ColumnHeaders().Count(); ++c)
            all.push_back(wizard.lvwProducts.ColumnHeaders().Item(rt::Variant(c))->Width());
        return all;
    };
    auto wizard = OpenWizard();
    wizard->cmdAction(3).Click();
    forms::DoEvents();
    const std::vector<int32_t> byNext = widths(*wizard);
    auto* view = forms::JoinedView(wizard->lvwProducts);
    ASSERT_NE(view, nullptr);
    int longest = 0;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        longest = std::max(longest, view->sizeHintForIndex(view->model()->index(r, 0)).width());
    EXPECT_GE(view->header()->sectionSize(0), std::min(longest, 4600 / 15));
    // The version column is as wide as its header or its texts, narrower than its design width.
    EXPECT_EQ(view->header()->sectionSize(1),
              std::max(view->header()->sectionSizeHint(1),
                       static_cast<QAbstractItemView*>(view)->sizeHintForColumn(1)));
    EXPECT_LT(view->header()->sectionSize(1), 1440 / 15);
    wizard->Unload();

    PutString(HKEY_CURRENT_USER, "SOFTWARE\\Kesmo Software\\Marlop Wizard\\Version 1\\", "StartPage", "2");
    wizard = OpenWizard();
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 2);
    EXPECT_EQ(widths(*wizard), byNext);
    // Back to page 1 and on again: still the same.
    wizard->cmdAction(2).Click();
    wizard->cmdAction(3).Click();
    EXPECT_EQ(widths(*wizard), byNext);
    wizard->Unload();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardWindow, ProductPageOpensTheEncodedAddressThroughTheShell) {
    AddProduct("A&B 100%", "Kesmo Odd Code", "1.0.0.1", "");
    SetCatalogue("[A&B 100%]\nVersion=1.00.0001\n");
    auto opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << (dir / "opened.txt").string() << "\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("KESMO_OPENER", opener.c_str(), 1);
    auto wizard = OpenWizard();
    RunCheck(*wizard);
    boxes.clear();
    wizard->lvwResults.DblClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Please select a product to display.");
    auto* results = static_cast<QAbstractItemView*>(forms::JoinedView(wizard->lvwResults));
    results->selectionModel()->setCurrentIndex(
        results->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    wizard->cmdResults.Click();
    unsetenv("KESMO_OPENER");
    EXPECT_EQ(openertest::WaitForLines(dir / "opened.txt", 1),
              std::vector<std::string>{
                  "http://www.kesmo.example/products/showproduct.asp?productid=A%26B%20100%25"});
    EXPECT_EQ(boxes.size(), 1u);

    // An opener that fails is told: xdg-open's 1 or 2 as 2, 3 or 4 (no browser configured) as 31.
    const struct {
        int exitCode;
        const char* message;
    } ends[] = {{0, nullptr},
                {1, "Unable to run web document (2)"},
                {2, "Unable to run web document (2)"},
                {3, "Unable to run web document (31)"},
                {4, "Unable to run web document (31)"}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.exitCode);
        std::ofstream(opener) << "#!/bin/sh\nexit " << end.exitCode << "\n";
        setenv("KESMO_OPENER", opener.c_str(), 1);
        boxes.clear();
        wizard->cmdResults.Click();
        unsetenv("KESMO_OPENER");
        if (!end.message) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, end.message);
        EXPECT_EQ(boxes[0].Title, "Web Access");
        EXPECT_EQ(boxes[0].Icon, forms::vbCritical);
    }
}

TEST_F(WizardWindow, BadAnswersAndAServiceThatIsDownGiveRedRows) {
    AddProduct("BROKEN", "Kesmo Broken Answer", "1.0.0.1", "office");
    AddProduct("PORTAL", "Kesmo Portal Page", "1.0.0.1", "backup");
    AddProduct("NOVERSION", "Kesmo No Version", "1.0.0.1", "paint");
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const DWORD number = 7;
    RegSetValueExA(key, "DWORDPATH", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(key);
    SetCatalogue(
        "[BROKEN]\n@Status=500\n[PORTAL]\n@Body=<html><body>Sign in to continue</body></html>\n"
        "[NOVERSION]\nNote=nothing\n");
    auto wizard = OpenWizard();
    EXPECT_EQ(wizard->lvwProducts.ListItems().Item(rt::Variant(4))->SubItems(1), "File not found");
    RunCheck(*wizard);
    EXPECT_EQ(Rows(wizard->lvwResults), (std::vector<std::string>{
                                            "Kesmo Broken Answer|Error obtaining data|1.00.0001|",
                                            "Kesmo Portal Page|Invalid return data|1.00.0001|",
                                            "Kesmo No Version|Invalid return data|1.00.0001|",
                                            "|Primary version file not found|File not found|",
                                        }));
    for (const auto& item : wizard->lvwResults.ListItems()) EXPECT_EQ(item->ForeColor(), 0x000080u);
    // The service goes away: every row says so, and the window stays.
    service->Stop();
    service.reset();
    wizard->cmdAction(2).Click();
    RunCheck(*wizard);
    EXPECT_EQ(wizard->PageController()->CurrentPage(), 3);
    for (const auto& item : wizard->lvwResults.ListItems()) {
        if (!item->Text().empty()) {
            EXPECT_EQ(item->SubItems(1), "Error obtaining data") << item->Text();
        }
    }
    EXPECT_TRUE(wizard->IsLoaded());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(WizardWindow, FiveHundredProductsAreListed) {
    for (int i = 0; i < 500; ++i) {
        std::string code = "P" + std::to_string(1000 + i);
        PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", code,
                  (dir / "none.exe").string());
        PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Products", code, "Kesmo Product " + code);
    }
    auto wizard = OpenWizard();
    EXPECT_EQ(RowCount(wizard->lvwProducts), 500);
    EXPECT_EQ(ImageCount(wizard->ilsIcons), 3 + 500 * 4);
    EXPECT_EQ(wizard->lvwProducts.ListItems().Item(rt::Variant(500))->Text(), "Kesmo Product P1499");
}
