#include "updatelib/frmLogin.h"

#include "errortrap/Trap.h"
#include "forms/MsgBox.h"
#include "forms/Resources.h"
#include "http/HTTPTransfer.h"
#include "updatelib/modInternetData.h"
#include "updatelib/modTessity.h"
#include "xml/XMLDocument.h"
#include "xml/XMLElement.h"

#include <windows.h>

#include <gdi/StdFont.h>
#include <inet/FetchControl.h>
#include <rt/App.h>
#include <rt/Convert.h>
#include <rt/Text.h>

#include <vector>

namespace {

// The maker's technical support, which the third link writes to.
constexpr char kSupportMail[] = "support@kesmo.example";

// Marks an OK press's fetch as waiting, for as long as it waits, also when it fails.
class FetchInProgress {
  public:
    FetchInProgress(bool& waiting, bool& cancelled) : mWaiting(waiting) {
        mWaiting = true;
        cancelled = false;
    }
    ~FetchInProgress() { mWaiting = false; }
    FetchInProgress(const FetchInProgress&) = delete;
    FetchInProgress& operator=(const FetchInProgress&) = delete;

  private:
    bool& mWaiting;
};

}  // namespace

frmLogin::frmLogin() {
    cmdAction.OnClick([this](int16_t Index) {
        // The dialog stays live while OK waits for the service: a second OK then would send a second
        // request from inside the first one's wait.
        if (Index == 0 && mFetching) return;
        cmdAction_Click(Index);
    });
    txtField.OnGotFocus([this](int16_t Index) { txtField_GotFocus(Index); });
}

const rt::ClassInfo& frmLogin::GetClass() const {
    static const rt::ClassInfo info("frmLogin", {});
    return info;
}

void frmLogin::Design() {
    SetCaption("Velmora");
    SetBorderStyle(forms::vbFixedDialog);
    SetStartUpPosition(forms::vbStartUpScreen);
    SetClientSize(5775, 3750);
    SetFont({"Tahoma", 8.25f});
    // The button face the links and the band are made to sit on.
    SetBackColor(0x8000000F);

    // The maker's logo, drawn at build time (pictures/DrawPictures.cpp).
    if (!mLogo) mLogo = forms::LoadResPicture(rt::Variant("LOGO"), forms::vbResIcon);
    Image1.Move(180, 225, 480, 480);
    Image1.SetPicture(reinterpret_cast<HICON>(static_cast<intptr_t>(mLogo->Handle())));

    lblHdr(0).Move(945, 225, 4425, 585);
    lblHdr(0).SetCaption(
        "In order to use this service, you need to login. Please enter the username and password which you "
        "registered on the Kesmo Software website.");
    lblHdr(0).SetWordWrap(true);
    lblHdr(0).SetAutoSize(true);
    lblHdr(0).SetTabIndex(0);

    // The three links store only caption, command, colour, font and auto size; they take no part in the
    // tab order, and nothing here handles their events.
    auto linkFont = rt::New<platform::gdi::StdFont>();
    linkFont->SetName("Tahoma");
    linkFont->SetSize(8.25);
    const std::string web = std::string("http://") + modTessity::kServer;
    const struct {
        int32_t top, width;
        const char* caption;
        std::string command;
    } links[] = {{945, 2520, "No profile? Click here to create one", web + "/apps/profiles/register.asp"},
                 {2520, 1350, "Email my password", web + "/apps/profiles/emailpassword.asp"},
                 {2790, 1890, "Contact Technical Support", std::string("mailto:") + kSupportMail}};
    for (int16_t i = 0; i < 3; ++i) {
        hypProfile(i).Move(945, links[i].top, links[i].width, 195);
        hypProfile(i).SetTabStop(false);
        hypProfile(i).SetProperties({{"caption", links[i].caption},
                                     {"command", links[i].command},
                                     {"forecolor", static_cast<int32_t>(0x80000008)},
                                     {"font", linkFont->Clone().ToVariant()},
                                     {"autosize", true}});
    }

    // The band lies beneath the two field labels, which let it show through.
    shpFill.Move(900, 1305, 4470, 1050);
    shpFill.SetBackStyle(forms::vbOpaque);
    shpFill.SetBorderColor(0x80000010);
    shpFill.ZOrder(1);

    // The two fields, each after its label in tab order.
    const struct {
        int32_t labelTop, labelWidth, boxTop;
        const char* caption;
    } fields[] = {{1530, 780, 1485, "&Username:"}, {1935, 750, 1890, "&Password:"}};
    for (int16_t i = 0; i < 2; ++i) {
        lblHdr(i + 1).Move(1215, fields[i].labelTop, fields[i].labelWidth, 195);
        lblHdr(i + 1).SetCaption(fields[i].caption);
        lblHdr(i + 1).SetBackStyle(forms::vbTransparent);
        lblHdr(i + 1).SetAutoSize(true);
        lblHdr(i + 1).SetTabIndex(static_cast<int16_t>(1 + 2 * i));
        txtField(i).Move(2205, fields[i].boxTop, 2850, 285);
        txtField(i).SetTabIndex(static_cast<int16_t>(2 + 2 * i));
    }
    txtField(1).SetPasswordChar("*");

    cmdAction(0).Move(2970, 3150, 1140, 330);
    cmdAction(0).SetCaption("OK");
    cmdAction(0).SetDefault(true);
    cmdAction(0).SetTabIndex(5);
    cmdAction(1).Move(4230, 3150, 1140, 330);
    cmdAction(1).SetCaption("Cancel");
    cmdAction(1).SetCancel(true);
    cmdAction(1).SetTabIndex(6);
}

void frmLogin::cmdAction_Click(int16_t Index) {
    std::string URL, Data;
    int32_t IndexLoop = 0;
    rt::ObjPtr<HTTPTransfer> Transfer;
    rt::ObjPtr<XMLDocument> Document;
    rt::ObjPtr<XMLElement> Child;
    std::vector<std::string> encoded;
    // The address is rendered with its password left out.
    QLT_TRAP(9655, "frmLogin", "cmdAction_Click",
             ::qlt::List({::qlt::Local("URL", BlankPassword(URL)), ::qlt::Local("Data", Data),
                          ::qlt::Local("IndexLoop", IndexLoop), ::qlt::Local("Transfer", Transfer),
                          ::qlt::Local("Document", Document), ::qlt::Local("Child", Child)}),
             qltDumpMembers(), QLT_PARAMS(Index));
    QLT(
        9660, if (Index != 0) {
            Unload();
            return;
        });
    QLT(9665, forms::Screen.SetMousePointer(forms::vbHourglass));
    QLT(9670, URL = modTessity::VersionURL);
    for (IndexLoop = txtField.LBound(); IndexLoop <= txtField.UBound(); ++IndexLoop) {
        QLT(9675, encoded.push_back(modInternetData::EncodeData(txtField(IndexLoop).Text())));
    }
    // "%0" and "%1" are filled in one pass, so a value is never searched for the other's place.
    QLT(
        9680, std::string filled; for (size_t at = 0; at < URL.size(); ++at) {
            const size_t place =
                at + 1 < URL.size() ? static_cast<size_t>(URL[at + 1] - '0') : encoded.size();
            if (URL[at] == '%' && place < encoded.size()) {
                filled += encoded[place];
                ++at;
            } else {
                filled += URL[at];
            }
        } URL = filled);
    QLT(9685, Transfer = rt::New<HTTPTransfer>());
    QLT(9690, {
        const FetchInProgress waiting(mFetching, mFetchCancelled);
        Data = Transfer->GetURLAsString(URL);
    });
    // A fetch the user cancelled ends quietly: the dialog is already hidden.
    QLT(
        9695,
        if (Data.empty()) {
            if (!mFetchCancelled)
                forms::MsgBox(Transfer->LastError, forms::vbCritical | forms::vbOKOnly, rt::App().Title());
        } else {
            Document = rt::New<XMLDocument>();
            Document->Load(Data);
            Child = Document->Root->GetByName("user");
        });
    QLT(
        9700, if (!Data.empty() && Child) {
            if (rt::Val(Child->Text()) != 0) {
                ResultData = Child->Text();
                Success = true;
                Unload();
            } else {
                forms::MsgBox("Unknown error", forms::vbCritical | forms::vbOKOnly, rt::App().Title());
            }
        });
    QLT(
        9705, if (!Data.empty() && !Child) {
            Child = Document->Root->GetByName("error");
            if (Child)
                forms::MsgBox(Child->Text(), forms::vbExclamation | forms::vbOKOnly, rt::App().Title());
            else
                forms::MsgBox("Unknown error", forms::vbCritical | forms::vbOKOnly, rt::App().Title());
        });
    QLT(9710, forms::Screen.SetMousePointer(forms::vbDefault));
}

void frmLogin::Form_Activate() {
    QLT_TRAP(9725, "frmLogin", "Form_Activate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(
        9730, if (!mActivated) {
            mActivated = true;
            forms::Screen.SetMousePointer(forms::vbDefault);
        });
}

void frmLogin::Form_Load() {
    QLT_TRAP(9745, "frmLogin", "Form_Load", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // The dialog shows no window icon of its own.
    QLT(9750, ClearIcon());
    QLT(9755, shpFill.SetBackColor(static_cast<OLE_COLOR>(modTessity::SmoothColor(0x8000000F))));
    QLT(9760, ResultData = std::string("0"));
}

void frmLogin::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    QLT_TRAP(9775, "frmLogin", "Form_QueryUnload", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Cancel, UnloadMode));
    QLT(
        9780, if (!SafeToUnload) {
            Hide();
            Cancel = 1;
        });
    // Closing while OK waits for the service ends that wait too.
    QLT(
        9785, if (mFetching) {
            mFetchCancelled = true;
            inet::AbortFetchesOnThisThread();
        });
}

void frmLogin::txtField_GotFocus(int16_t Index) {
    QLT_TRAP(9795, "frmLogin", "txtField_GotFocus", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Index));
    QLT(9800, txtField(Index).SetSelStart(0));
    QLT(9805, txtField(Index).SetSelLength(rt::Len(txtField(Index).Text())));
}

std::string frmLogin::qltDumpMembers() const {
    QLT_NOTRAP(9820, "frmLogin", "qltDumpMembers");
    return QLT_MEMBERS(Success, SafeToUnload, ResultData);
}
