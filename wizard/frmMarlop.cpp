#include "wizard/frmMarlop.h"

#include <core/Encoding.h>
#include <forms/FormIcon.h>
#include <forms/Help.h>
#include <forms/MsgBox.h>
#include <forms/Resources.h>
#include <gdi/StdFont.h>
#include <gdi/StdPicture.h>
#include <gdi/gdi.h>
#include <inet/FetchControl.h>
#include <rt/App.h>
#include <rt/Convert.h>
#include <rt/Error.h>
#include <rt/Int.h>
#include <rt/Text.h>

#include <commctrl.h>
#include <shellapi.h>
#include <windows.h>

#include <charconv>
#include <unordered_map>

#include "errortrap/Trap.h"
#include "updatelib/modFileVersion.h"
#include "wizard/MarlopResources.h"
#include "wizard/TessityClient.h"
#include "wizard/frmAbout.h"
#include "wizard/modListView.h"
#include "wizard/modMarlop.h"
#include "wizard/modRegistryEnumeration.h"
#include "wizard/modTovApplication.h"
#include "wizard/modTovFileBasic.h"

namespace {

const char* const VersionsKey = "SOFTWARE\\Kesmo Software\\Versions";
const char* const ProductsKey = "SOFTWARE\\Kesmo Software\\Products";
const char* const IconsKey = "SOFTWARE\\Kesmo Software\\Products\\Icons";
const char* const MakerWebServer = "http://www.kesmo.example";

constexpr OLE_COLOR DarkRed = 0x000080;         // the 16-colour palette's colour 4, RGB 128, 0, 0
constexpr OLE_COLOR ButtonShadow = 0x80000010;  // system colour: button shadow
constexpr OLE_COLOR WindowBackground = 0x80000005;
constexpr int32_t ImageSize = 16;

const char* const WelcomeText =
    "Welcome to |B=1|Kesmo Software's Marlop Wizard. |B=0|This tool will check for available upgrades for "
    "the "
    "Kesmo products you have installed.|BR||BR|To start the Wizard, click the |B=1|Next |B=0|button. A list "
    "of "
    "all Kesmo Software products that can be checked for upgrades will be displayed. Select the ones you "
    "wish "
    "to check for upgrades, then click |B=1|Next |B=0|again. The Wizard will connect to the Kesmo Software "
    "website and find out which products, if any, can be upgraded. A list of results will then be shown, "
    "along "
    "with possible actions.|BR||BR|Please note that you must have an active internet connection before "
    "starting the product scan.|BR||BR|To display help on what a particular control does, select the control "
    "so it has the focus and press the |B=1|F1 |B=0|key. or click the Whats This Help button in the caption "
    "of the window.";
const char* const ProductListText =
    "The list below displays all products which can be checked for upgrades by this Wizard.|BR||BR|Each "
    "ticked "
    "product will be checked for an upgrade. If you do not want to check for upgrades for a particular "
    "product, click it's entry in the list to remove the check.|BR||BR|Available &Products:";
const char* const ResultsText =
    "These are the results of the upgrade check. Any item in |B=1|bold |B=0|is a product upgrade. Select a "
    "product and click the |B=1|Product Page |B=0|button to be taken to the website page for that product "
    "for "
    "downloading any available upgrades.|BR||BR|&Results:";

// The product's icon at the small-icon size on the mask colour, as the picture box renders it: a
// missing or unreadable icon leaves the plain magenta (fully transparent) image.
rt::ObjPtr<platform::gdi::StdPicture> IconOnMask(const std::string& IconPath) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, ImageSize, ImageSize);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    RECT all{0, 0, ImageSize, ImageSize};
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    try {
        if (!IconPath.empty()) {
            platform::gdi::LoadedPicture loaded;
            if (platform::gdi::LoadPictureFile(IconPath, ImageSize, loaded)) {
                if (loaded.type == platform::gdi::kPictureIcon) {
                    DrawIconEx(dc, 0, 0, loaded.icon, ImageSize, ImageSize, 0, nullptr, DI_NORMAL);
                    DestroyIcon(loaded.icon);
                } else {
                    HDC source = CreateCompatibleDC(dc);
                    HGDIOBJ previous = SelectObject(source, loaded.bitmap);
                    StretchBlt(dc, 0, 0, ImageSize, ImageSize, source, 0, 0, loaded.width, loaded.height,
                               SRCCOPY);
                    SelectObject(source, previous);
                    DeleteDC(source);
                    DeleteObject(loaded.bitmap);
                }
            }
        }
    } catch (...) {
        // A damaged icon file leaves the transparent image.
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return platform::gdi::StdPicture::FromBitmap(bitmap, true);
}

// The product icons of one load, by file: the products of a maker share a few icon files, and the image
// list copies what it is given, so each file is read and drawn once.
class ProductIcons {
  public:
    rt::ObjPtr<platform::gdi::StdPicture> OnMask(const std::string& IconPath) {
        auto found = mIcons.find(IconPath);
        if (found != mIcons.end()) return found->second;
        if (mIcons.size() >= kMostFiles) mIcons.clear();
        return mIcons.emplace(IconPath, IconOnMask(IconPath)).first->second;
    }

  private:
    static constexpr size_t kMostFiles = 64;
    std::unordered_map<std::string, rt::ObjPtr<platform::gdi::StdPicture>> mIcons;
};

// The help texts in the resources: the buttons' 3004 to 3009, the two lists and the check box.
constexpr int32_t kFirstHelpText = 3004, kLastHelpText = 3012;
const std::vector<int32_t> kProductWidths{4600, 1440};
const std::vector<int32_t> kResultWidths{2880, 1440, 1440, 1440};

// The name tells the user which row is which, so it is never squeezed below its longest text (icon and
// tick box included) or its design width, whichever is less; every other column is as wide as its header
// or its longest text, whichever is wider. The name takes what room is left beyond that; columns wider
// together than the list make it scroll sideways. A text still cut ends in "..." and shows whole as tool
// tip (the list view's rule).
void FitColumns(forms::ListView& List, const std::vector<int32_t>& DesignWidths) {
    const int32_t Count = std::min(List.ColumnHeaders().Count(), static_cast<int32_t>(DesignWidths.size()));
    if (Count < 1) return;
    const auto Column = [&](int32_t Index) { return List.ColumnHeaders().Item(rt::Variant(Index + 1)); };
    int32_t Others = 0;
    for (int32_t i = 0; i < Count; ++i) {
        SendMessageA(List.hWnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                     static_cast<LPARAM>(LVSCW_AUTOSIZE_USEHEADER & 0xFFFF));
        if (i > 0) Others += Column(i)->Width();
    }
    const rt::ObjPtr<forms::ColumnHeader> Name = Column(0);
    Name->SetWidth(std::max(std::min(Name->Width(), DesignWidths[0]), List.ColumnSpace() - Others));
}

// What a result row shows only by its look (bold, grey or dark red, a mark), in words for screen readers.
std::string ResultState(int32_t Result, bool KeyMark) {
    std::string State = Result == tsrUpgradeFound           ? "upgrade"
                        : Result == tsrOutdatedVersionFound ? "caution"
                        : Result == tsrError                ? "error"
                                                            : "";
    if (KeyMark) State += State.empty() ? "license key required" : ", license key required";
    return State;
}

}  // namespace

std::string ProductImageKey(const std::string& ProductCode, const std::string& Mark) {
    // Built in one piece: a load makes several of these per product.
    char length[24] = {'P'};
    char* end = std::to_chars(length + 1, length + sizeof length - 1, ProductCode.size()).ptr;
    *end++ = ':';
    std::string key;
    key.reserve(static_cast<size_t>(end - length) + ProductCode.size() + Mark.size());
    key.append(length, end).append(ProductCode).append(Mark);
    return key;
}

std::string ImageKeyText(const std::string& Key) {
    size_t colon = Key.find(':');
    if (Key.size() < 3 || Key[0] != 'P' || colon == std::string::npos) return Key;
    return Key.substr(colon + 1);
}

std::string ProductPageAddress(const std::string& ProductCode) {
    return std::string(MakerWebServer) + "/products/showproduct.asp?productid=" +
           platform::PercentEncode(ProductCode, platform::kUnreserved);
}

frmMarlop::frmMarlop() {
    cmdAction0.Click = [this] { cmdAction_Click(0); };
    cmdAction1.Click = [this] { cmdAction_Click(1); };
    cmdAction2.Click = [this] { cmdAction_Click(2); };
    cmdAction3.Click = [this] { cmdAction_Click(3); };
    cmdAction4.Click = [this] { cmdAction_Click(4); };
    cmdResults.Click = [this] { cmdResults_Click(); };
    lvwResults.DblClick = [this] { lvwResults_DblClick(); };
    for (int16_t index = 0; index <= 3; ++index)
        fraWizard(index).Events.Resize = [this, index](int32_t l, int32_t t, int32_t w, int32_t h) {
            fraWizard_Resize(index, l, t, w, h);
        };
    pnlLogo.Events.Resize = [this](int32_t l, int32_t t, int32_t w, int32_t h) {
        pnlLogo_Resize(l, t, w, h);
    };
    lvwProducts.ColumnClick = [this](const rt::ObjPtr<forms::ColumnHeader>& c) {
        lvwProducts_ColumnClick(c);
    };
    lvwResults.ColumnClick = [this](const rt::ObjPtr<forms::ColumnHeader>& c) { lvwResults_ColumnClick(c); };
    lvwProducts.MouseUp = [this](int16_t b, int16_t s, float x, float y) { lvwProducts_MouseUp(b, s, x, y); };
    mnuSelectAll0.Click = [this] { mnuSelectAll_Click(0); };
    mnuSelectAll1.Click = [this] { mnuSelectAll_Click(1); };
    mnuSelectInvert.Click = [this] { mnuSelectInvert_Click(); };
}

frmMarlop::Panel& frmMarlop::fraWizard(int32_t Index) {
    switch (Index) {
        case 0:
            return fraWizard0;
        case 1:
            return fraWizard1;
        case 2:
            return fraWizard2;
        case 3:
            return fraWizard3;
    }
    forms::RaiseNoSuchElement(Index);
}

frmMarlop::FontLabel& frmMarlop::flbHeader(int32_t Index) {
    switch (Index) {
        case 0:
            return flbHeader0;
        case 1:
            return flbHeader1;
        case 2:
            return flbHeader2;
    }
    forms::RaiseNoSuchElement(Index);
}

forms::CommandButton& frmMarlop::cmdAction(int32_t Index) {
    switch (Index) {
        case 0:
            return cmdAction0;
        case 1:
            return cmdAction1;
        case 2:
            return cmdAction2;
        case 3:
            return cmdAction3;
        case 4:
            return cmdAction4;
    }
    forms::RaiseNoSuchElement(Index);
}

void frmMarlop::Design() {
    DesignWindow();
    // The user controls share this one font object.
    const rt::Variant tahoma = MarlopResources::Font("Tahoma", 8.25);
    DesignWelcomePage(tahoma);
    DesignPage(fraWizard0, 4830, 3210, "", tahoma);
    DesignResultsPage(tahoma);
    DesignProductsPage(tahoma);
    DesignImages();
    DesignHeader(tahoma);
    DesignLogo(tahoma);
    DesignButtonBar(tahoma);
    DesignMenu();
}

void frmMarlop::DesignWindow() {
    SetCaption("Kesmo Marlop");
    SetBorderStyle(forms::vbFixedDialog);
    SetMaxButton(false);
    SetMinButton(true);
    SetWhatsThisButton(true);
    SetClientSize(8490, 6060);
    SetStartUpPosition(forms::vbStartUpScreen);
    SetFont({"Tahoma", 8.25f});
    forms::SetFormIcon(*this, MarlopResources::Icon(MarlopResources::ProgramIcon));
}

// A wizard page: hidden until the page controller shows it.
void frmMarlop::DesignPage(Panel& panel, int32_t width, int32_t height, const char* tag,
                           const rt::Variant& font) {
    panel.Move(1935, 855, width, height);
    panel.SetTag(tag);
    panel.SetVisible(false);
    panel.SetProperties({{"BorderStyle", 0}, {"Font", font}});
}

// A page's formatted text, growing downwards with its words.
void frmMarlop::DesignText(FontLabel& label, Panel& panel, int32_t width, int32_t height, const char* caption,
                           const rt::Variant& font) {
    label.SetContainer(&panel);
    label.Move(0, 0, width, height);
    label.SetTag("e");
    label.SetProperties({{"Caption", caption}, {"AutoSize", true}, {"WordWrap", true}, {"Font", font}});
}

void frmMarlop::DesignWelcomePage(const rt::Variant& tahoma) {
    DesignPage(fraWizard1, 6315, 4335, "Welcome", tahoma);
    DesignText(flbHeader0, fraWizard1, 6270, 2925, WelcomeText, tahoma);
    chkNoShow.SetContainer(&fraWizard1);
    // Wide enough for its caption in the dialog font drawn here; its right edge stays where it was.
    chkNoShow.Move(3540, 4050, 2775, 285);
    chkNoShow.SetCaption("&Don't show me this stage again");
    chkNoShow.SetValue(1);
    chkNoShow.SetHelpContextID(3012);
}

void frmMarlop::DesignResultsPage(const rt::Variant& tahoma) {
    DesignPage(fraWizard3, 6360, 4335, "", tahoma);
    cmdResults.SetContainer(&fraWizard3);
    cmdResults.Move(3870, 3690, 1500, 330);
    cmdResults.SetCaption("&Product Page...");
    cmdResults.SetTag("e");
    cmdResults.SetHelpContextID(3009);
    lvwResults.SetContainer(&fraWizard3);
    lvwResults.Move(585, 1215, 4785, 2400);
    lvwResults.SetTag("e");
    lvwResults.SetView(forms::lvwReport);
    lvwResults.SetFullRowSelect(true);
    lvwResults.SetHelpContextID(3011);
    lvwResults.SetHideSelection(false);
    lvwResults.SetSmallIcons(&ilsIcons);
    lvwResults.SetColumnHeaderIcons(&ilsSort);
    int32_t column = 0;
    for (const char* header : {"Name:", "Result:", "Your Version:", "Upgrade Version:"})
        lvwResults.ColumnHeaders().Add(rt::Variant::Missing(), "", header, kResultWidths[column++]);
    DesignText(flbHeader2, fraWizard3, 6270, 975, ResultsText, tahoma);
    lblHdr7.SetContainer(&fraWizard3);
    lblHdr7.Move(540, 3780, 2925, 195);
    lblHdr7.SetCaption("Click the Finish button to exit this Wizard");
    lblHdr7.SetTag("e");
    lblHdr7.SetAutoSize(true);
    lblHdr7.SetWordWrap(false);
}

void frmMarlop::DesignProductsPage(const rt::Variant& tahoma) {
    DesignPage(fraWizard2, 6315, 4335, "Select products to include in the Marlop process", tahoma);
    lvwProducts.SetContainer(&fraWizard2);
    lvwProducts.Move(0, 1170, 5775, 2985);
    lvwProducts.SetTag("e");
    lvwProducts.SetView(forms::lvwReport);
    lvwProducts.SetCheckboxes(true);
    lvwProducts.SetHelpContextID(3010);
    lvwProducts.SetFullRowSelect(true);
    lvwProducts.SetSmallIcons(&ilsIcons);
    lvwProducts.SetColumnHeaderIcons(&ilsSort);
    lvwProducts.ColumnHeaders().Add(rt::Variant::Missing(), "", "Name:", kProductWidths[0]);
    lvwProducts.ColumnHeaders().Add(rt::Variant::Missing(), "", "Version:", kProductWidths[1]);
    DesignText(flbHeader1, fraWizard2, 6270, 1170, ProductListText, tahoma);
}

// The overlay picture and the two image lists.
void frmMarlop::DesignImages() {
    picOverlay.Move(1755, 5175, 240, 240);
    picOverlay.SetVisible(false);
    picOverlay.SetBackColor(0xFF00FF);
    picOverlay.SetBorderStyle(0);

    ilsSort.SetImageWidth(ImageSize);
    ilsSort.SetImageHeight(ImageSize);
    ilsSort.SetMaskColor(0xC0C0C0);
    ilsSort.ListImages().Add(rt::Variant::Missing(), "", MarlopResources::Picture(MarlopResources::SortDown));
    ilsSort.ListImages().Add(rt::Variant::Missing(), "", MarlopResources::Picture(MarlopResources::SortUp));
    ilsIcons.SetImageWidth(ImageSize);
    ilsIcons.SetImageHeight(ImageSize);
    ilsIcons.SetMaskColor(0xFF00FF);
    ilsIcons.ListImages().Add(rt::Variant::Missing(), "Caution",
                              MarlopResources::Picture(MarlopResources::Caution));
    ilsIcons.ListImages().Add(rt::Variant::Missing(), "Key", MarlopResources::Picture(MarlopResources::Key));
    ilsIcons.ListImages().Add(rt::Variant::Missing(), "Error",
                              MarlopResources::Picture(MarlopResources::Error));
}

// The header band: title picture and description.
void frmMarlop::DesignHeader(const rt::Variant& tahoma) {
    pucPanel1.Move(0, 0, 8490, 690);
    pucPanel1.SetProperties({{"BorderStyle", 9},
                             {"BackColor", static_cast<int32_t>(WindowBackground)},
                             {"Picture", MarlopResources::Picture(MarlopResources::HeaderIcon).ToVariant()},
                             {"PictureAlignment", 3},
                             {"UseMaskColor", false},
                             {"Font", tahoma}});
    Image1.SetContainer(&pucPanel1);
    Image1.Move(855, 135, 3240, 225);
    Image1.SetPicture(MarlopResources::Bitmap(MarlopResources::Title));
    Image1.SetAccessibleName("Kesmo Marlop Upgrade Wizard");  // the words the title picture shows
    lblDescription.SetContainer(&pucPanel1);
    lblDescription.Move(1035, 360, 1125, 195);
    lblDescription.SetCaption("%Description%");
    lblDescription.SetAutoSize(true);
    lblDescription.SetWordWrap(false);
    lblDescription.SetBackStyle(0);
    lblDescription.SetBackColor(WindowBackground);
}

void frmMarlop::DesignLogo(const rt::Variant& tahoma) {
    pnlLogo.Move(135, 855, 1635, 4380);
    pnlLogo.SetProperties({{"BorderStyle", 1},
                           {"BackColor", 0xFFFFFF},
                           {"Picture", MarlopResources::Picture(MarlopResources::Logo).ToVariant()},
                           {"PictureAlignment", 7},
                           {"PictureOffsetY", 20},
                           {"UseMaskColor", false},
                           {"Font", tahoma}});
    imgLogo.SetContainer(&pnlLogo);
    imgLogo.Move(495, 225, 480, 480);
    imgLogo.SetPicture(MarlopResources::Icon(MarlopResources::LogoIcon));
}

void frmMarlop::DesignButtonBar(const rt::Variant& tahoma) {
    pnlBottom.Move(0, 5445, 8490, 615);
    pnlBottom.SetProperties({{"BorderStyle", 8}, {"Font", tahoma}});
    struct Button {
        forms::CommandButton& button;
        int32_t left;
        const char* caption;
        int32_t helpContext;
    } buttons[] = {{cmdAction4, 7110, "&Finish", 3004},
                   {cmdAction3, 5805, "&Next>>", 3005},
                   {cmdAction2, 4635, "<< &Back", 3006},
                   {cmdAction1, 3330, "Cancel", 3007},
                   {cmdAction0, 2025, "&About...", 3008}};
    for (const Button& b : buttons) {
        b.button.SetContainer(&pnlBottom);
        b.button.Move(b.left, 135, 1140, 330);
        b.button.SetCaption(b.caption);
        b.button.SetTag("e");
        b.button.SetHelpContextID(b.helpContext);
    }
    cmdAction1.SetCancel(true);
}

void frmMarlop::DesignMenu() {
    mnuSelect.SetCaption("{select}");
    mnuSelect.SetVisible(false);
    mnuSelectAll0.SetCaption("Select &All");
    mnuSelectAll1.SetCaption("Select &None");
    mnuSelectSepA.SetCaption("-");
    mnuSelectInvert.SetCaption("&Invert Selection");
}

std::string frmMarlop::qltDumpMembers() const {
    return QLT_MEMBERS(Wizard, Progress, Cancelled, (Update, Update ? "{Tessity}" : "{Nothing}"));
}

void frmMarlop::Form_Load() {
    rt::ObjPtr<forms::ListItem> Item;
    int32_t IndexLoop = 0, Count = 0;
    rt::Array ProductId(rt::vbString);
    std::string Filename;
    forms::Control* Control = nullptr;
    std::string C, IconPath;
    ProductIcons Icons;
    QLT_TRAP(100, "frmMarlop", "Form_Load",
             QLT_LOCALS(Item, IndexLoop, Count, ProductId, Filename,
                        (Control, Control ? "{Control}" : "{Nothing}")),
             qltDumpMembers(), QLT_NONE);
    QLT(105, modTovApplication::InitApp(1, ""));
    QLT(110, Update = TessityClient::Create());
    // F1 and What's This show the program's own short help texts: there is no help file.
    for (int32_t Context = kFirstHelpText; Context <= kLastHelpText; ++Context)
        forms::SetHelpText(Context, forms::LoadResString(Context));
    // The panels' About entry shows the program's own About box.
    pucPanel::SetAboutBox([] {
        rt::ObjPtr<frmAbout> Box = rt::New<frmAbout>();
        Box->VersionCode = "";
        Box->Show(forms::vbModal);
    });
    for (forms::Control* each : Controls()) {
        Control = each;
        if (Control->Kind() == forms::ControlKind::Image || dynamic_cast<Panel*>(Control)) continue;
        QLT_SKIP(115, Control->SetTag("e"));
    }
    Control = nullptr;
    QLT(120, Wizard = rt::New<pcmWizard>());
    QLT(
        125, Wizard->BeforePageChange = [this](int32_t CurrentPage, int32_t NewPage, bool& Cancel) {
            Wizard_BeforePageChange(CurrentPage, NewPage, Cancel);
        });
    QLT(
        130, Wizard->PageChange = [this](int32_t PreviousPage, int32_t CurrentPage) {
            Wizard_PageChange(PreviousPage, CurrentPage);
        });
    QLT(135, Wizard->SetPageCount(3));
    for (IndexLoop = 0; IndexLoop <= 3; ++IndexLoop) {
        QLT(140,
            fraWizard(IndexLoop).SetWidth(ScaleWidth() - (pnlLogo.Left() + fraWizard(IndexLoop).Left())));
        QLT(145, fraWizard(IndexLoop).SetHeight(
                     ScaleHeight() - (pnlBottom.Height() + (pnlLogo.Left() + fraWizard(IndexLoop).Top()))));
    }
    QLT(150, Count = modRegistryEnumeration::RegEnumerateValues(ProductId, VersionsKey, HKEY_LOCAL_MACHINE));
    QLT(
        155, if (Count == 0) {
            forms::MsgBox("No products have been registered for Marloping.",
                          forms::vbExclamation | forms::vbOKOnly, rt::App().Title());
            return;
        });
    for (IndexLoop = 1; IndexLoop <= Count; ++IndexLoop) {
        QLT(160, C = ProductId(IndexLoop).AsString());
        QLT_SKIP(165, IconPath = modTovApplication::GetRegistryValue(IconsKey, C, HKEY_LOCAL_MACHINE,
                                                                     rt::Variant(""))
                                     .AsString());
        rt::ObjPtr<platform::gdi::StdPicture> icon;
        QLT(170, icon = Icons.OnMask(IconPath));
        QLT(175, ilsIcons.ListImages().Add(rt::Variant::Missing(), ProductImageKey(C), icon));
        for (const char* mark : {"Key", "Error", "Caution"})
            QLT(180,
                ilsIcons.ListImages().Add(rt::Variant::Missing(), ProductImageKey(C, std::string("_") + mark),
                                          ilsIcons.Overlay(ProductImageKey(C), rt::Variant(mark))));
        QLT(185, Item = lvwProducts.ListItems().Add());
        QLT(190, Item->SetTag(C));
        QLT(195, Item->SetText(
                     modTovApplication::GetRegistryValue(ProductsKey, C, HKEY_LOCAL_MACHINE, rt::Variant(""))
                         .AsString()));
        QLT(200, Item->SetSmallIcon(ProductImageKey(C)));
        QLT(205, Filename =
                     modTovApplication::GetRegistryValue(VersionsKey, C, HKEY_LOCAL_MACHINE, rt::Variant(""))
                         .AsString());
        QLT(
            210, if (modTovFileBasic::FileExists(
                         Filename)) { Item->SetSubItems(1, modFileVersion::GetFileVersion(Filename)); } else {
                Item->SetSmallIcon(ProductImageKey(C, "_Error"));
                Item->SetSubItems(1, "File not found");
                Item->SetAccessibleState("error");
            });
        QLT(215, Item->SetChecked(true));
    }
    FitPageColumns(2);
}

void frmMarlop::Form_Activate() {
    rt::Variant stored;
    int32_t page = 1;
    QLT_TRAP(300, "frmMarlop", "Form_Activate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(305, if (mActivated) return );
    QLT(310, mActivated = true);
    QLT(315, stored = modTovApplication::GetAppValue("StartPage", rt::Variant(1), ""));
    // A stored page that is no number or lies outside the pages opens the first page.
    QLT(
        320, if (stored.IsNumeric()) {
            double value = stored.AsDouble();
            page = value >= 1 && value <= Wizard->PageCount() ? rt::ToInt32(value) : 1;
        });
    QLT(325, Wizard->SetCurrentPage(page));
}

void frmMarlop::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    QLT_TRAP(350, "frmMarlop", "Form_QueryUnload", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Cancel, UnloadMode));
    // Closing during a check run acts as Cancel: the run stops at once, the window closes when it has,
    // and the upgrade-check object is not released under it.
    QLT(
        355, if (mRunning) {
            Cancelled = true;
            inet::AbortFetchesOnThisThread();
            mCloseAfterRun = true;
            Cancel = 1;
            return;
        });
    QLT(360, Update.Reset());
}

void frmMarlop::cmdAction_Click(int16_t Index) {
    rt::ObjPtr<frmAbout> About;
    QLT_TRAP(400, "frmMarlop", "cmdAction_Click", QLT_LOCALS(About), qltDumpMembers(), QLT_PARAMS(Index));
    switch (Index) {
        case 0:
            QLT(405, About = rt::New<frmAbout>());
            QLT(410, About->VersionCode = "");
            QLT(415, About->Show(forms::vbModal));
            break;
        case 1:
            QLT(420, Unload());
            break;
        case 2:
            QLT(425, Wizard->Move(rt::Variant(int16_t{-1})));
            break;
        case 3:
            QLT(430, Wizard->Move(rt::Variant(int16_t{1})));
            break;
        case 4:
            QLT(435, modTovApplication::SetAppValue(
                         "StartPage", rt::Variant(rt::ToInt16(int64_t{chkNoShow.Value()} + 1)), "", 0));
            QLT(440, Unload());
            break;
    }
    QLT(445, if (mCloseAfterRun && !mRunning) Unload());
}

void frmMarlop::Wizard_BeforePageChange(int32_t CurrentPage, int32_t NewPage, bool& Cancel) {
    QLT_TRAP(500, "frmMarlop", "Wizard_BeforePageChange", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(CurrentPage, NewPage, Cancel));
    QLT(
        505, if (CurrentPage == 2 && NewPage == 3) {
            Cancel = !CheckProducts();
            forms::DoEvents();
            if (mCloseAfterRun) Cancel = true;
        });
}

void frmMarlop::SetPageButtons(int32_t CurrentPage) {
    QLT_TRAP(540, "frmMarlop", "SetPageButtons", QLT_NONE, qltDumpMembers(), QLT_PARAMS(CurrentPage));
    QLT(545, cmdAction(2).SetEnabled(CurrentPage > 1));
    QLT(550, cmdAction(3).SetEnabled(CurrentPage < Wizard->PageCount()));
    QLT(555, cmdAction(4).SetEnabled(CurrentPage == Wizard->PageCount()));
}

void frmMarlop::FitPageColumns(int32_t Page) {
    if (!Wizard || Wizard->CurrentPage() != Page) {
        mColumnsStale[Page - 2] = true;
        return;
    }
    mColumnsStale[Page - 2] = false;
    Page == 2 ? FitColumns(lvwProducts, kProductWidths) : FitColumns(lvwResults, kResultWidths);
}

void frmMarlop::Wizard_PageChange(int32_t PreviousPage, int32_t CurrentPage) {
    int32_t IndexLoop = 0;
    QLT_TRAP(600, "frmMarlop", "Wizard_PageChange", QLT_LOCALS(IndexLoop), qltDumpMembers(),
             QLT_PARAMS(PreviousPage, CurrentPage));
    if ((CurrentPage == 2 || CurrentPage == 3) && mColumnsStale[CurrentPage - 2]) FitPageColumns(CurrentPage);
    for (IndexLoop = 1; IndexLoop <= Wizard->PageCount(); ++IndexLoop)
        QLT(605, fraWizard(IndexLoop).SetVisible(IndexLoop == CurrentPage));
    QLT(610, lblDescription.SetCaption(fraWizard(CurrentPage).Tag()));
    QLT(615, SetPageButtons(CurrentPage));
    QLT_SKIP(620, if (CurrentPage == 1 || CurrentPage == 2) cmdAction(3).SetFocus();
             else lvwResults.SetFocus());
}

bool frmMarlop::CheckProducts() {
    rt::ObjPtr<forms::ListItem> NewItem, Item;
    int32_t Count = 0;
    TSResultConstants Result = tsrNotLoggedIn;
    QLT_TRAP(700, "frmMarlop", "CheckProducts", QLT_LOCALS(NewItem, Item, Count, Result), qltDumpMembers(),
             QLT_NONE);
    QLT(
        705, if (modListView::LV_CheckCount(lvwProducts) == 0) {
            forms::MsgBox("No products have been selected to upgrade.",
                          forms::vbInformation | forms::vbOKOnly, rt::App().Title());
            return false;
        });
    QLT(710, modTovApplication::Pointer(forms::vbHourglass));
    QLT(715, mRunning = true);
    QLT(720, Cancelled = !TessityClient::Login(Update.Get()));
    if (Cancelled) {
        QLT(725, forms::MsgBox("Sorry, but in order to use this service you need to be logged in.",
                               forms::vbExclamation | forms::vbOKOnly, rt::App().Title()));
    } else {
        QLT(730, Progress = rt::New<frmProgress>());
        QLT(
            735, Progress->Cancelled = [this] { Progress_Cancelled(); });
        QLT(740, Progress->Show(forms::vbModeless, this));
        QLT(745, modMarlop::SetTagControls(*this, false, rt::Variant("e")));
        QLT(750, Progress->pbrProgress.SetMax(static_cast<float>(modListView::LV_CheckCount(lvwProducts))));
        QLT(755, lvwResults.ListItems().Clear());
        for (const rt::ObjPtr<forms::ListItem>& row :
             std::vector(lvwProducts.ListItems().begin(), lvwProducts.ListItems().end())) {
            if (Cancelled) break;
            Item = row;
            if (Item->Checked()) {
                // Painted now, so the product being checked is the one on screen while its check runs.
                QLT(760, Progress->lblProduct.SetCaption(Item->Text()); Progress->lblProduct.Refresh());
                QLT(765, forms::DoEvents());
                if (Cancelled) break;
                QLT(770, Result = TessityClient::CheckForUpdate(Update.Get(), Item->Tag()));
                // A Cancel pressed during the check aborted its fetch: the product was not checked.
                if (Cancelled) break;
                QLT(775, NewItem = lvwResults.ListItems().Add());
                QLT(780, NewItem->SetSmallIcon(ProductImageKey(Item->Tag())));
                QLT(785, NewItem->SetText(Item->Text()));
                QLT(790, NewItem->SetTag(Item->Tag()));
                QLT(795, NewItem->SetSubItems(2, Item->SubItems(1)));
                QLT(800, if (rt::Val(TessityClient::Data(Update.Get(), "RequiresLicenseKey")) != 0)
                             NewItem->SetSmallIcon(ProductImageKey(NewItem->Tag(), "_Key")));
                switch (Result) {
                    case tsrUpgradeFound:
                        QLT(805, NewItem->SetSubItems(1, "Upgrade Available"));
                        QLT(810, NewItem->SetSubItems(3, TessityClient::UpgradeVersion(Update.Get())));
                        QLT(815, NewItem->SetBold(true));
                        break;
                    case tsrNoUpgradeFound:
                        QLT(820, NewItem->SetSubItems(1, "No Upgrade Available"));
                        break;
                    case tsrOutdatedVersionFound:
                        QLT(825, NewItem->SetSubItems(1, "No Upgrade Available"));
                        QLT(830, NewItem->SetSubItems(3, TessityClient::UpgradeVersion(Update.Get())));
                        QLT(835, NewItem->SetSmallIcon(ProductImageKey(NewItem->Tag(), "_Caution")));
                        QLT(840, NewItem->SetForeColor(ButtonShadow));
                        break;
                    case tsrError:
                        QLT(845, NewItem->SetSubItems(1, TessityClient::LastError(Update.Get())));
                        QLT(850, NewItem->SetSmallIcon(ProductImageKey(NewItem->Tag(), "_Error")));
                        QLT(855, NewItem->SetForeColor(DarkRed));
                        break;
                    default:
                        break;
                }
                NewItem->SetAccessibleState(ResultState(
                    Result, NewItem->SmallIcon().AsString() == ProductImageKey(NewItem->Tag(), "_Key")));
                QLT(860, Count = rt::Add32(Count, 1));
                QLT(865, Progress->pbrProgress.SetValue(static_cast<float>(Count)));
            }
        }
        FitColumns(lvwResults, kResultWidths);
        mColumnsStale[1] = false;
        QLT(870, modMarlop::SetTagControls(*this, true, rt::Variant("e")));
        // Enabling every tagged control also enabled Finish; the page that stays sets its own buttons.
        QLT(875, SetPageButtons(Wizard->CurrentPage()));
        QLT(880, Progress->Unload());
        QLT(885, Progress = nullptr);
    }
    QLT(890, modTovApplication::Pointer(forms::vbDefault));
    QLT(895, mRunning = false);
    return !Cancelled;
}

void frmMarlop::Progress_Cancelled() {
    QLT_TRAP(950, "frmMarlop", "Progress_Cancelled", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(955, Cancelled = true);
    // The fetch that waits for the service's answer ends now instead of when the answer is complete.
    QLT(960, inet::AbortFetchesOnThisThread());
}

void frmMarlop::cmdResults_Click() {
    int32_t Result = 0;
    std::string Data;
    QLT_TRAP(1000, "frmMarlop", "cmdResults_Click", QLT_LOCALS(Result, Data), qltDumpMembers(), QLT_NONE);
    QLT(
        1005, if (!lvwResults.SelectedItem()) {
            forms::MsgBox("Please select a product to display.", forms::vbExclamation | forms::vbOKOnly,
                          rt::App().Title());
            return;
        });
    bool failed = false;
    rt::Error failure(0);
    try {
        Data = ProductPageAddress(lvwResults.SelectedItem()->Tag());
        // The shell layer starts the browser with an argument vector, never through a shell.
        Result = static_cast<int32_t>(reinterpret_cast<intptr_t>(
            ShellExecuteA(reinterpret_cast<HWND>(hWnd()), "Open", Data.c_str(), "", "", SW_SHOWNORMAL)));
    } catch (const rt::Error& e) {
        failed = true;
        failure = e;
    } catch (...) {
        failed = true;
        failure = rt::Error(5);
    }
    QLT(1010, modMarlop::ShowWebAccessResult(failed, failure, Result));
}

void frmMarlop::lvwResults_DblClick() {
    QLT_TRAP(1050, "frmMarlop", "lvwResults_DblClick", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1055, cmdResults_Click());
}

void frmMarlop::Form_Resize() {
    QLT_TRAP(1100, "frmMarlop", "Form_Resize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT_SKIP(1105, pnlLogo.SetHeight(ScaleHeight() - (pnlLogo.Top() + pnlLogo.Left() + pnlBottom.Height())));
}

void frmMarlop::fraWizard_Resize(int16_t Index, int32_t ClientLeft, int32_t ClientTop, int32_t ClientWidth,
                                 int32_t ClientHeight) {
    int32_t Height = 0;
    QLT_TRAP(1150, "frmMarlop", "fraWizard_Resize", QLT_LOCALS(Height), qltDumpMembers(),
             QLT_PARAMS(Index, ClientLeft, ClientTop, ClientWidth, ClientHeight));
    const int32_t T = forms::Screen.TwipsPerPixelY();
    if (Index == 2) {
        QLT(1155, Height = rt::ToInt32(static_cast<double>(flbHeader(1).Height()) + 2.0 * T));
        QLT(1160, lvwProducts.Move(0, Height, ClientWidth, ClientHeight - Height));
        FitPageColumns(2);
    } else if (Index == 3) {
        QLT(1165, Height = rt::ToInt32(static_cast<double>(flbHeader(2).Height()) + 2.0 * T));
        QLT(1170,
            lvwResults.Move(0, Height, ClientWidth, ClientHeight - (cmdResults.Height() + Height + 6 * T)));
        QLT(1175, lblHdr7.Move(ClientLeft, ClientTop + ClientHeight - lblHdr7.Height()));
        QLT(1180, cmdResults.Move(ClientLeft + ClientWidth - cmdResults.Width(),
                                  ClientTop + ClientHeight - cmdResults.Height()));
        FitPageColumns(3);
    }
}

void frmMarlop::pnlLogo_Resize(int32_t ClientLeft, int32_t ClientTop, int32_t ClientWidth,
                               int32_t ClientHeight) {
    QLT_TRAP(1200, "frmMarlop", "pnlLogo_Resize", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(ClientLeft, ClientTop, ClientWidth, ClientHeight));
    QLT(1205, imgLogo.SetLeft(static_cast<int32_t>(std::floor((ClientWidth - imgLogo.Width()) / 2.0))));
}

void frmMarlop::lvwProducts_ColumnClick(const rt::ObjPtr<forms::ColumnHeader>& ColumnHeader) {
    QLT_TRAP(1250, "frmMarlop", "lvwProducts_ColumnClick", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(ColumnHeader));
    QLT(1255, modListView::LV_AutoSort(lvwProducts, ColumnHeader));
}

void frmMarlop::lvwResults_ColumnClick(const rt::ObjPtr<forms::ColumnHeader>& ColumnHeader) {
    QLT_TRAP(1300, "frmMarlop", "lvwResults_ColumnClick", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(ColumnHeader));
    QLT(1305, modListView::LV_AutoSort(lvwResults, ColumnHeader));
}

void frmMarlop::lvwProducts_MouseUp(int16_t Button, int16_t Shift, float X, float Y) {
    QLT_TRAP(1350, "frmMarlop", "lvwProducts_MouseUp", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(1355, if (Button == forms::vbRightButton) forms::PopupMenu(*this, mnuSelect));
}

void frmMarlop::mnuSelectAll_Click(int16_t Index) {
    rt::ObjPtr<forms::ListItem> Item;
    QLT_TRAP(1400, "frmMarlop", "mnuSelectAll_Click", QLT_LOCALS(Item), qltDumpMembers(), QLT_PARAMS(Index));
    for (const rt::ObjPtr<forms::ListItem>& row : lvwProducts.ListItems()) {
        Item = row;
        QLT(1405, Item->SetChecked(Index == 0));
    }
}

void frmMarlop::mnuSelectInvert_Click() {
    rt::ObjPtr<forms::ListItem> Item;
    QLT_TRAP(1450, "frmMarlop", "mnuSelectInvert_Click", QLT_LOCALS(Item), qltDumpMembers(), QLT_NONE);
    for (const rt::ObjPtr<forms::ListItem>& row : lvwProducts.ListItems()) {
        Item = row;
        QLT(1455, Item->SetChecked(!Item->Checked()));
    }
}

const rt::ClassInfo& frmMarlop::GetClass() const {
    static const rt::ClassInfo info("frmMarlop",
                                    {rt::method("CheckProducts", 0x60030000, &frmMarlop::CheckProducts)});
    return info;
}
