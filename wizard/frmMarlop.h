// The wizard's main window: three pages (welcome, the product list, the results) driven by the page
// controller, the button bar, the logo panel and the header band.
#pragma once
#include <forms/Form.h>
#include <forms/ImageList.h>
#include <forms/ListView.h>
#include <forms/Menu.h>
#include <forms/UserControl.h>
#include <rt/ObjPtr.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/pucFontLabel.h"
#include "controls/pucPanel.h"
#include "updatelib/Tessity_i.h"
#include "wizard/frmProgress.h"
#include "wizard/pcmWizard.h"

class frmMarlop : public forms::Form {
  public:
    using Panel = forms::UserControlSite<pucPanel>;
    using FontLabel = forms::UserControlSite<pucFontLabel>;

    // Controls in the order of the design.
    Panel fraWizard1{this, "fraWizard", 1};
    FontLabel flbHeader0{this, "flbHeader", 0};
    forms::CheckBox chkNoShow{this, "chkNoShow"};
    Panel fraWizard0{this, "fraWizard", 0};
    Panel fraWizard3{this, "fraWizard", 3};
    forms::CommandButton cmdResults{this, "cmdResults"};
    forms::ListView lvwResults{this, "lvwResults"};
    FontLabel flbHeader2{this, "flbHeader", 2};
    forms::Label lblHdr7{this, "lblHdr", 7};
    Panel fraWizard2{this, "fraWizard", 2};
    forms::ListView lvwProducts{this, "lvwProducts"};
    FontLabel flbHeader1{this, "flbHeader", 1};
    forms::PictureBox picOverlay{this, "picOverlay"};
    forms::ImageList ilsSort{this, "ilsSort"};
    forms::ImageList ilsIcons{this, "ilsIcons"};
    Panel pucPanel1{this, "pucPanel1"};
    forms::Image Image1{this, "Image1"};
    forms::Label lblDescription{this, "lblDescription"};
    Panel pnlLogo{this, "pnlLogo"};
    forms::Image imgLogo{this, "imgLogo"};
    Panel pnlBottom{this, "pnlBottom"};
    forms::CommandButton cmdAction4{this, "cmdAction", 4};
    forms::CommandButton cmdAction3{this, "cmdAction", 3};
    forms::CommandButton cmdAction2{this, "cmdAction", 2};
    forms::CommandButton cmdAction1{this, "cmdAction", 1};
    forms::CommandButton cmdAction0{this, "cmdAction", 0};
    forms::Menu mnuSelect{this, "mnuSelect"};
    forms::Menu mnuSelectAll0{this, "mnuSelectAll", 0, &mnuSelect};
    forms::Menu mnuSelectAll1{this, "mnuSelectAll", 1, &mnuSelect};
    forms::Menu mnuSelectSepA{this, "mnuSelectSepA", -1, &mnuSelect};
    forms::Menu mnuSelectInvert{this, "mnuSelectInvert", -1, &mnuSelect};

    // The control arrays by index.
    Panel& fraWizard(int32_t Index);
    FontLabel& flbHeader(int32_t Index);
    forms::CommandButton& cmdAction(int32_t Index);

    frmMarlop();

    // Runs the upgrade check of the ticked products; True when it ran to its end (go on to page 3).
    bool CheckProducts();

    // The page controller and the upgrade-check object (tests and the benchmark look at them).
    const rt::ObjPtr<pcmWizard>& PageController() const { return Wizard; }
    bool Running() const { return mRunning; }

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  protected:
    void Design() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;

  private:
    void cmdAction_Click(int16_t Index);
    void Wizard_BeforePageChange(int32_t CurrentPage, int32_t NewPage, bool& Cancel);
    void Wizard_PageChange(int32_t PreviousPage, int32_t CurrentPage);
    void Progress_Cancelled();
    void cmdResults_Click();
    void lvwResults_DblClick();
    void fraWizard_Resize(int16_t Index, int32_t ClientLeft, int32_t ClientTop, int32_t ClientWidth,
                          int32_t ClientHeight);
    void pnlLogo_Resize(int32_t ClientLeft, int32_t ClientTop, int32_t ClientWidth, int32_t ClientHeight);
    void lvwProducts_ColumnClick(const rt::ObjPtr<forms::ColumnHeader>& ColumnHeader);
    void lvwResults_ColumnClick(const rt::ObjPtr<forms::ColumnHeader>& ColumnHeader);
    void lvwProducts_MouseUp(int16_t Button, int16_t Shift, float X, float Y);
    void mnuSelectAll_Click(int16_t Index);
    void mnuSelectInvert_Click();

    // The steps of Design, in its order.
    void DesignWindow();
    void DesignPage(Panel& panel, int32_t width, int32_t height, const char* tag, const rt::Variant& font);
    void DesignText(FontLabel& label, Panel& panel, int32_t width, int32_t height, const char* caption,
                    const rt::Variant& font);
    void DesignWelcomePage(const rt::Variant& tahoma);
    void DesignResultsPage(const rt::Variant& tahoma);
    void DesignProductsPage(const rt::Variant& tahoma);
    void DesignImages();
    void DesignHeader(const rt::Variant& tahoma);
    void DesignLogo(const rt::Variant& tahoma);
    void DesignButtonBar(const rt::Variant& tahoma);
    void DesignMenu();

    // Back, Next and Finish as the page needs them.
    void SetPageButtons(int32_t CurrentPage);
    // Fits the columns of the list on page 2 or 3 now when that page is current, else when it next shows.
    void FitPageColumns(int32_t Page);

    rt::ObjPtr<pcmWizard> Wizard;
    rt::ObjPtr<frmProgress> Progress;
    bool Cancelled = false;
    rt::ComPtr<_Tessity> Update;

    bool mActivated = false;      // Form_Activate's first-time flag
    bool mRunning = false;        // a check run is under way
    bool mCloseAfterRun = false;  // the window was closed during the run
    // The list of page 2 or 3 was filled or laid out while its page was hidden: its columns are fitted
    // when the page shows, since measuring every row's text is most of a load's work.
    bool mColumnsStale[2] = {false, false};
};

// Image-list keys of a product's icon and its marked variants ("", "_Key", "_Error", "_Caution"): the
// code is length-prefixed, so no product's keys meet another's or the design's "Caution", "Key", "Error".
std::string ProductImageKey(const std::string& ProductCode, const std::string& Mark = "");
// The product code and mark a key was built from ("ABC_Key"); the key itself when it is no product key.
std::string ImageKeyText(const std::string& Key);
// The maker's product page for a code, the code percent-encoded.
std::string ProductPageAddress(const std::string& ProductCode);
