// What screen readers are told of the wizard window, read through Qt's accessibility interface: the window
// a frame, each list named by its label, the self-drawn texts and the header in words, the result rows'
// states in their text, and no row of a hidden page showing.
#include <QAccessible>
#include <QWidget>

#include "WindowsFixture.h"

using namespace wizardtest;

namespace {

// Qt's accessibility interface for a widget, as a screen reader would get it.
QAccessibleInterface* Of(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

std::string Name(forms::Control& control) {
    return Of(control.Widget())->text(QAccessible::Name).toStdString();
}

class WizardAccessible : public WindowsTest {};

}  // namespace

TEST_F(WizardAccessible, ListsLabelsHeaderAndResultRowsReadInWords) {
    // MAIL has an empty version, so its version file is never written, and its rows below read
    // "(error)".
    AddProduct("OFFICE", "Kesmo Office Suite", "2.0.0.40", "office");
    AddProduct("PAINT", "Kesmo Paint Studio", "5.0.0.120", "paint");
    AddProduct("MAIL", "Kesmo Mail Gateway", "", "mail");
    AddProduct("DATABASE", "Kesmo Database Server", "7.2.0.300", "database");
    // Against the installed versions: OFFICE 41 over 40 is an upgrade, PAINT 100 under 120 is a
    // caution, and DATABASE 7.3 over 7.2 is an upgrade that also needs a license key.
    SetCatalogue(
        "[OFFICE]\nVersion=2.00.0041\n[PAINT]\nVersion=5.00.0100\n"
        "[DATABASE]\nVersion=7.03.0001\nRequiresLicenseKey=1\n");
    auto wizard = OpenWizard();
    QAccessibleInterface* window = Of(wizard->Window());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Kesmo Marlop");

    // Each control is held by reference, so the cases read the live controls of this wizard.
    struct Case {
        const char* what;
        forms::Control& control;
        QAccessible::Role role;
        std::string name;
    } const cases[] = {
        {"the product list", wizard->lvwProducts, QAccessible::Tree, "Available Products"},
        {"the result list", wizard->lvwResults, QAccessible::Tree, "Results"},
        {"the header's title", wizard->Image1, QAccessible::Graphic, "Kesmo Marlop Upgrade Wizard"},
        {"the header's subtitle", wizard->lblDescription, QAccessible::StaticText, "Welcome"},
        {"the results text", wizard->flbHeader(2), QAccessible::StaticText,
         "These are the results of the upgrade check. Any item in bold is a product upgrade. Select a "
         "product "
         "and click the Product Page button to be taken to the website page for that product for downloading "
         "any available upgrades.\n\nResults:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Of(c.control.Widget())->role(), c.role);
        EXPECT_EQ(Name(c.control), c.name);
    }
    const std::string welcome = Name(wizard->flbHeader(0));
    // rfind from position 0 can match only at the start, so this checks that the text begins with
    // these words and allows more text after them.
    EXPECT_EQ(welcome.rfind(
                  "Welcome to Kesmo Software's Marlop Wizard. This tool will check for available upgrades "
                  "for the Kesmo products you have installed.\n\nTo start the Wizard, click the Next button.",
                  0),
              0u)
        << welcome;

    // Page 1 shows: the product list, on the hidden page 2, shows no rows (its view takes them when it
    // shows).
    QAccessibleTableInterface* products = Of(wizard->lvwProducts.Widget())->tableInterface();
    // The interface is taken once on page 1 and reused after paging, which shows that the same
    // view gains and loses its rows.
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(products->rowCount(), 0);
    wizard->cmdAction(3).Click();
    forms::DoEvents();
    EXPECT_FALSE(products->cellAt(0, 0)->state().invisible);
    // Row 2 is MAIL, the third product added.
    EXPECT_EQ(products->cellAt(2, 0)->text(QAccessible::Name).toStdString(), "Kesmo Mail Gateway (error)");

    wizard->cmdAction(3).Click();
    forms::DoEvents();
    // The second click runs the check and moves on to page 3.
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    EXPECT_TRUE(products->cellAt(0, 0)->state().invisible);
    QAccessibleTableInterface* results = Of(wizard->lvwResults.Widget())->tableInterface();
    const char* const rows[] = {"Kesmo Office Suite (upgrade)", "Kesmo Paint Studio (caution)",
                                "Kesmo Mail Gateway (error)",
                                "Kesmo Database Server (upgrade, license key required)"};
    // The four rows come in the order the products were added.
    ASSERT_EQ(results->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(results->cellAt(row, 0)->text(QAccessible::Name).toStdString(), rows[row]);
        EXPECT_FALSE(results->cellAt(row, 0)->state().invisible);
    }
    EXPECT_EQ(Name(wizard->lblDescription), "");  // page 3 has no subtitle
    wizard->Unload();
}
