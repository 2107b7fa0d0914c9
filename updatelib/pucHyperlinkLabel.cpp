/*
 * Implements a hyperlink label that keeps its own caption, command, colours, alignment, sizing
 * flags and enabled state, and draws them itself. Each property setter runs its steps in order
 * through qltTrap_.Run: store the value, announce the change, then repaint. UserControl_Paint
 * redraws everything from those members. A mouse move starts the highlight (UMP), and tmrHighlight
 * polls the cursor until it leaves, then ends it. A click either raises Click or opens Command
 * through the shell, after RefusedTarget has screened it, with any failure raised as Error
 * together with StartDocError's text. Focus either stays and is framed, or is passed on with a
 * Tab.
 */
#include "updatelib/pucHyperlinkLabel.h"

#include "errortrap/Property.h"
#include "errortrap/Trap.h"

#include <shellapi.h>
#include <windows.h>
#include <wingdi.h>
#include <winuser_gdi.h>
#include <winuser_system.h>

#include <core/NoCase.h>
#include <forms/Resources.h>
#include <gdi/StdPicture.h>
#include <rt/App.h>
#include <rt/Convert.h>
#include <rt/Int.h>
#include <rt/Text.h>

#include <algorithm>
#include <vector>

namespace {

using platform::gdi::StdFont;

// The pointer that shows the MouseIcon loaded in UserControl_Initialize; SetCommand returns to it
// whenever a command is set.
constexpr int16_t kPointerCustom = 99;
constexpr OLE_COLOR kDefaultForeColor = 0x80000012;  // button text
constexpr OLE_COLOR kDefaultHighlightColor = 0x00FF0000;
constexpr OLE_COLOR kDefaultBackColor = 0x8000000F;  // button face

int32_t Handle32(const void* handle) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle));
}

// What a click may open: a web address (http, https), a mail link (mailto) or a document or program by
// its path. Anything else is answered as the shell answers what it cannot open, and nothing starts:
// another scheme would hand the target to whatever program claims it.
int32_t RefusedTarget(const std::string& target) {
    // A control character anywhere refuses the target with the shell's "file not found" code,
    // which is 32 or less, so UserControl_Click reports it as an Error without starting anything.
    for (unsigned char c : target)
        if (c < 0x20 || c == 0x7F) return SE_ERR_FNF;
    // A scheme is text before a colon that is not at position 0 and comes before any '/'; for
    // "docs/a:b" the slash at 4 precedes the colon at 6, so there is no scheme and the target
    // passes as a path.
    size_t colon = target.find(':');
    const size_t slash = target.find('/');
    const bool hasScheme =
        colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash);
    if (!hasScheme) return 0;
    // A character outside letters, digits, '+', '-' and '.' before the colon means the colon is
    // not a scheme's, so the target counts as a path and passes, as "a b:c" does.
    for (size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
    }
    const bool web =
        platform::StartsWithNoCase(target, "http://") || platform::StartsWithNoCase(target, "https://");
    const bool mail = platform::StartsWithNoCase(target, "mailto:");
    // Any other scheme gets the shell's "no association" code, which StartDocError explains as a
    // document with no associated program.
    if (!web && !mail) return SE_ERR_NOASSOC;
    // An address holds no blanks; a path may.
    if (target.find(' ') != std::string::npos) return SE_ERR_FNF;
    if (web && target.size() ==
                   std::string(platform::StartsWithNoCase(target, "https") ? "https://" : "http://").size())
        return SE_ERR_FNF;
    // 0 means the target may be handed to the shell.
    return 0;
}

}  // namespace

pucHyperlinkLabel::pucHyperlinkLabel() = default;

pucHyperlinkLabel::~pucHyperlinkLabel() = default;

const rt::ClassInfo& pucHyperlinkLabel::GetClass() const {
    // One class record, built on first use and shared by every instance.
    static const rt::ClassInfo info("pucHyperlinkLabel", {});
    return info;
}

// The fixed design of every instance: hand cursor, the highlight timer, focus passed on.
void pucHyperlinkLabel::UserControl_Initialize() {
    // The links' hand, drawn at build time (tools/pictures) and carried in the component's resources.
    SetMouseIcon(forms::LoadResPicture(rt::Variant("HAND"), forms::vbResCursor));
    // Set after the icon, because this pointer value shows whatever icon is current.
    SetMousePointer(kPointerCustom);
    UserControl::SetBackColor(kDefaultBackColor);
    UserControl::SetBorderStyle(0);
    SetCanGetFocus(true);
    SetNewInstanceSize(1500, 285);
    // The timer stays off until a mouse move starts a highlight; at interval 1 it checks the
    // cursor as often as the timer fires.
    tmrHighlight.SetEnabled(false);
    tmrHighlight.SetInterval(1);
    tmrHighlight.Timer = [this] { tmrHighlight_Timer(); };
}

// What the border takes of the label's outer width or height, in pixels (0 without a border).
int32_t pucHyperlinkLabel::BorderPixels(bool across) {
    // Extender sizes are in twips, so dividing by twips per pixel gives pixels; for example 1500
    // twips at 15 per pixel is 100, and a ScaleWidth of 96 leaves 4 for the border. max keeps a
    // surface wider than its extender at 0.
    const int32_t outer = across ? Extender().Width() / forms::Screen.TwipsPerPixelX()
                                 : Extender().Height() / forms::Screen.TwipsPerPixelY();
    return std::max(0, outer - (across ? ScaleWidth() : ScaleHeight()));
}

// The surface asks to be painted again when its size changes.
void pucHyperlinkLabel::UserControl_Resize() {
    // Painting recomputes the layout from the new ScaleWidth and ScaleHeight.
    UserControl_Paint();
}

rt::ObjPtr<StdFont> pucHyperlinkLabel::Font() {
    rt::ObjPtr<StdFont> Result;
    QLT_TRAP(10030, "pucHyperlinkLabel", "Font", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10035, Result = UserControl::Font());
    return Result;
}

void pucHyperlinkLabel::SetFont(const rt::ObjPtr<StdFont>& New_Font) {
    QLT_TRAP(10045, "pucHyperlinkLabel", "Font", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((New_Font, "{Can't dump UDT parameters}")));
    const qlt::Property p(*this, "Font");
    // The font lives in the base control, so no member is stored; the three steps set it, announce
    // it and repaint, in that order, under trap numbers 10050 to 10060.
    qltTrap_.Run(
        QLT_STEPS(10050, 10055, 10060), [&] { UserControl::SetFont(New_Font); }, p.Announce(), Paint());
}

int32_t pucHyperlinkLabel::hDC() {
    int32_t Result = 0;
    QLT_TRAP(10070, "pucHyperlinkLabel", "hDC", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10075, Result = hDCNumber());
    return Result;
}

int32_t pucHyperlinkLabel::hWnd() {
    int32_t Result = 0;
    QLT_TRAP(10085, "pucHyperlinkLabel", "hWnd", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10090, Result = hWndNumber());
    return Result;
}

OLE_COLOR pucHyperlinkLabel::ForeColor() {
    OLE_COLOR Result = 0;
    QLT_TRAP(10100, "pucHyperlinkLabel", "ForeColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Returns NCol and not the base's fore colour, because UserControl_Paint switches the base to
    // HCol while the label is highlighted.
    QLT(10105, Result = NCol);
    return Result;
}

OLE_COLOR pucHyperlinkLabel::HighlightColor() {
    OLE_COLOR Result = 0;
    QLT_TRAP(10115, "pucHyperlinkLabel", "HighlightColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10120, Result = HCol);
    return Result;
}

void pucHyperlinkLabel::SetHighlightColor(OLE_COLOR New_ForeColor) {
    QLT_TRAP(10130, "pucHyperlinkLabel", "HighlightColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(New_ForeColor));
    const qlt::Property p(*this, "HighlightColor", HCol, New_ForeColor);
    // Stores into HCol, announces, and repaints, so a label that is highlighted now shows the new
    // colour.
    qltTrap_.Run(QLT_STEPS(10135, 10140, 10145), p.Store(), p.Announce(), Paint());
}

void pucHyperlinkLabel::SetForeColor(OLE_COLOR New_ForeColor) {
    QLT_TRAP(10155, "pucHyperlinkLabel", "ForeColor", QLT_NONE, qltDumpMembers(), QLT_PARAMS(New_ForeColor));
    const qlt::Property p(*this, "ForeColor", NCol, New_ForeColor);
    // A highlighted caption shows HCol: the new colour waits for the highlight to end.
    qltTrap_.Run(
        QLT_STEPS(10160, 10165, 10170, 10175), p.Store(), [&] { UserControl::SetForeColor(New_ForeColor); },
        p.Announce(),
        [&] {
            if (!UMP) UserControl_Paint();
        });
}

std::string pucHyperlinkLabel::Caption() {
    std::string Result;
    QLT_TRAP(10185, "pucHyperlinkLabel", "Caption", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10190, Result = Cap);
    return Result;
}

void pucHyperlinkLabel::SetCaption(const std::string& New_Caption) {
    QLT_TRAP(10200, "pucHyperlinkLabel", "Caption", QLT_NONE, qltDumpMembers(), QLT_PARAMS(New_Caption));
    const qlt::Property p(*this, "Caption", Cap, New_Caption);
    // The repaint also refreshes the accessible name, since UserControl_Paint passes Cap to
    // SetAccessible.
    qltTrap_.Run(QLT_STEPS(10205, 10210, 10215), p.Store(), p.Announce(), Paint());
}

OLE_COLOR pucHyperlinkLabel::BackColor() {
    OLE_COLOR Result = 0;
    QLT_TRAP(10225, "pucHyperlinkLabel", "BackColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10230, Result = UserControl::BackColor());
    return Result;
}

void pucHyperlinkLabel::SetBackColor(OLE_COLOR New_BackColor) {
    QLT_TRAP(10240, "pucHyperlinkLabel", "BackColor", QLT_NONE, qltDumpMembers(), QLT_PARAMS(New_BackColor));
    const qlt::Property p(*this, "BackColor");
    qltTrap_.Run(
        QLT_STEPS(10245, 10250, 10255), [&] { UserControl::SetBackColor(New_BackColor); }, p.Announce(),
        Paint());
}

std::string pucHyperlinkLabel::Command() {
    std::string Result;
    QLT_TRAP(10265, "pucHyperlinkLabel", "Command", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10270, Result = Cmnd);
    return Result;
}

void pucHyperlinkLabel::SetCommand(const std::string& New_Command) {
    QLT_TRAP(10280, "pucHyperlinkLabel", "Command", QLT_NONE, qltDumpMembers(), QLT_PARAMS(New_Command));
    const qlt::Property p(*this, "Command", Cmnd, New_Command);
    // An empty command restores the default pointer and drops the underline; any other command
    // shows the hand and underlines. Both are announced as changed properties besides Command,
    // because saving the control stores them too. UserControl_Click reads the same emptiness to
    // choose between raising Click and opening the target.
    qltTrap_.Run(
        QLT_STEPS(10285, 10290, 10295, 10300, 10305, 10310), p.Store(),
        [&] {
            if (Cmnd.empty()) {
                SetMousePointer(forms::vbDefault);
                UserControl::Font()->SetUnderline(false);
            } else {
                SetMousePointer(kPointerCustom);
                UserControl::Font()->SetUnderline(true);
            }
        },
        [&] { PropertyChanged("MousePointer"); }, [&] { PropertyChanged("Font"); }, p.Announce(), Paint());
}

int16_t pucHyperlinkLabel::BorderStyle() {
    int16_t Result = 0;
    QLT_TRAP(10320, "pucHyperlinkLabel", "BorderStyle", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10325, Result = UserControl::BorderStyle());
    return Result;
}

void pucHyperlinkLabel::SetBorderStyle(int16_t New_BorderStyle) {
    QLT_TRAP(10335, "pucHyperlinkLabel", "BorderStyle", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(New_BorderStyle));
    const qlt::Property p(*this, "BorderStyle");
    qltTrap_.Run(
        QLT_STEPS(10340, 10345, 10350), [&] { UserControl::SetBorderStyle(New_BorderStyle); }, p.Announce(),
        Paint());
}

bool pucHyperlinkLabel::AutoSize() {
    bool Result = false;
    QLT_TRAP(10360, "pucHyperlinkLabel", "AutoSize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10365, Result = ASize);
    return Result;
}

void pucHyperlinkLabel::SetAutoSize(bool NewVal) {
    QLT_TRAP(10375, "pucHyperlinkLabel", "AutoSize", QLT_NONE, qltDumpMembers(), QLT_PARAMS(NewVal));
    const qlt::Property p(*this, "AutoSize", ASize, NewVal);
    qltTrap_.Run(QLT_STEPS(10380, 10385, 10390), p.Store(), p.Announce(), Paint());
}

bool pucHyperlinkLabel::WordWrap() {
    bool Result = false;
    QLT_TRAP(10400, "pucHyperlinkLabel", "WordWrap", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10405, Result = WWrap);
    return Result;
}

void pucHyperlinkLabel::SetWordWrap(bool NewVal) {
    QLT_TRAP(10415, "pucHyperlinkLabel", "WordWrap", QLT_NONE, qltDumpMembers(), QLT_PARAMS(NewVal));
    const qlt::Property p(*this, "WordWrap", WWrap, NewVal);
    qltTrap_.Run(QLT_STEPS(10420, 10425, 10430), p.Store(), p.Announce(), Paint());
}

int32_t pucHyperlinkLabel::Alignment() {
    int32_t Result = 0;
    QLT_TRAP(10440, "pucHyperlinkLabel", "Alignment", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10445, Result = TxtAlign);
    return Result;
}

void pucHyperlinkLabel::SetAlignment(int32_t NewVal) {
    QLT_TRAP(10455, "pucHyperlinkLabel", "Alignment", QLT_NONE, qltDumpMembers(), QLT_PARAMS(NewVal));
    const qlt::Property p(*this, "Alignment");
    qltTrap_.Run(
        QLT_STEPS(10460, 10465, 10470), [&] { TxtAlign = rt::ToInt16(static_cast<int64_t>(NewVal)); },
        Paint(), p.Announce());
}

bool pucHyperlinkLabel::Enabled() {
    bool Result = false;
    QLT_TRAP(10480, "pucHyperlinkLabel", "Enabled", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Active holds -1 for enabled and 0 for disabled, the values that ReadProperties and
    // WriteProperties also use.
    QLT(10485, Result = Active != 0);
    return Result;
}

void pucHyperlinkLabel::SetEnabled(bool NewVal) {
    QLT_TRAP(10495, "pucHyperlinkLabel", "Enabled", QLT_NONE, qltDumpMembers(), QLT_PARAMS(NewVal));
    const qlt::Property p(*this, "Enabled");
    qltTrap_.Run(
        QLT_STEPS(10500, 10505, 10510), [&] { Active = NewVal ? -1 : 0; }, Paint(), p.Announce());
}

// Turns a shell launch result of 32 or less into a sentence, with the code appended, for the Error
// event; for example R = 2 gives "The file was not found." followed by a blank line and "(Error
// Code: 2)".
std::string pucHyperlinkLabel::StartDocError(int32_t R) {
    std::string M;
    QLT_TRAP(10520, "pucHyperlinkLabel", "StartDocError", QLT_LOCALS(M), qltDumpMembers(), QLT_PARAMS(R));
    QLT(
        10525, switch (R) {
            case 0:
                M = "System was out of memory or executable file was corrupt.";
                break;
            case 2:
                M = "The file was not found.";
                break;
            case 3:
                M = "The path was not found.";
                break;
            case 5:
                M = "Attempt was made to link to a task dynamically, or there was a sharing or "
                    "network-protection "
                    "error.";
                break;
            case 6:
                M = "Library required separate data segments for each task.";
                break;
            case 8:
                M = "There was insufficient memory to start the application.";
                break;
            case 10:
                M = "The Windows version was incorrect.";
                break;
            case 11:
                M = "The executable file was invalid. Either it was not a Windows-based application or there "
                    "was "
                    "an error in the .EXE image.";
                break;
            case 12:
                M = "Application was designed for a different operating system.";
                break;
            case 13:
                M = "Application was designed for MS-DOS version 4.0.";
                break;
            case 14:
                M = "Type of executable file was unknown.";
                break;
            case 15:
                M = "Attempt was made to load a real-mode application that was developed for an earlier "
                    "version "
                    "of Windows.";
                break;
            case 16:
                M = "Attempt was made to load a second instance of an executable file containing multiple "
                    "data "
                    "segments not marked read-only.";
                break;
            case 19:
                M = "Attempt was made to load a compressed executable file. The file must be decompressed "
                    "before "
                    "it can be loaded.";
                break;
            case 20:
                M = "Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this "
                    "application "
                    "was corrupt.";
                break;
            case 21:
                M = "Application requires Microsoft Windows 32-bit extensions.";
                break;
            case 31:
                M = "No application has been associated for use with specified document.";
                break;
            default:
                M = R < 0 ? "Unknown error." : "Unknown Error.";
        });
    QLT(10530, return M + "\n\n(Error Code: " + std::to_string(R) + ")");
    // Reached only when step 10530 does not return.
    return {};
}

// Splits TXT at each Delim into Arr starting at index 1, leaves index 0 untouched, and returns the
// number of pieces. The array is left with five spare slots beyond the last piece. A non-missing
// DoTrim that is not zero trims each piece.
int32_t pucHyperlinkLabel::FastParse(std::string TXT, rt::Array& Arr, const std::string& Delim,
                                     const rt::Variant& DoTrim) {
    std::string srcH;
    int16_t DT = 0;
    int32_t Cur = 0, Total = 0, P = 0, S = 0;
    QLT_TRAP(10540, "pucHyperlinkLabel", "FastParse", QLT_LOCALS(srcH, DT, Cur, Total, P, S),
             qltDumpMembers(), QLT_PARAMS(TXT, Arr, Delim, DoTrim));
    QLT(10545, if (!DoTrim.IsMissing()) DT = rt::CInt(DoTrim));
    // The appended delimiter ends the last piece like every other, so "a,b" with "," becomes
    // "a,b," and yields two pieces.
    QLT(10550, srcH = TXT + Delim);
    // P is 1-based, so P - 1 is the string offset. For "a,b," the first find gives S = 2 and the
    // piece "a" (length S - P = 1), then P = 3; the next gives S = 4 and "b", P = 5; the third
    // find fails and S = 0 ends the loop.
    QLT(10555, P = 1);
    // An empty delimiter would be found at every position: the whole text is then one item.
    QLT(10560, if (Delim.empty()) S = static_cast<int32_t>(srcH.size()) + 1);
    while (true) {
        QLT(
            10565, if (!Delim.empty()) {
                const size_t at = srcH.find(Delim, static_cast<size_t>(P - 1));
                // An empty TXT with "," still yields one empty piece, because srcH is "," and the
                // delimiter is found at offset 0.
                S = at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
            });
        if (S == 0) break;
        QLT(10570, Cur = rt::Add32(Cur, 1));
        QLT(10575, Arr.ReDimPreserve({{0, Cur}}));
        QLT(10580,
            Arr(Cur) = rt::Variant(srcH.substr(static_cast<size_t>(P - 1), static_cast<size_t>(S - P))));
        QLT(10585, if (DT != 0) Arr(Cur) = rt::Variant(rt::Trim(Arr(Cur).AsString())));
        QLT(10590, P = S + 1);
        if (Delim.empty()) break;
    }
    QLT(10595, Total = Cur);
    // For two pieces the array ends up spanning 0 to 7.
    QLT(10600, Arr.ReDimPreserve({{0, rt::Add32(Total, 5)}}));
    return Total;
}

void pucHyperlinkLabel::tmrHighlight_Timer() {
    POINT P{};
    QLT_TRAP(10610, "pucHyperlinkLabel", "tmrHighlight_Timer", QLT_LOCALS((P, "{Cannot dump external UDTs}")),
             qltDumpMembers(), QLT_NONE);
    // Polls the cursor instead of waiting for a leave message: when the window under the cursor is
    // no longer this control, the highlight ends, the caption is repainted in NCol, and the
    // polling stops until the next mouse move.
    QLT(10615, GetCursorPos(&P));
    QLT(
        10620, if (WindowFromPoint(P) != UserControl::hWnd()) {
            UMP = false;
            UserControl_Paint();
            tmrHighlight.SetEnabled(false);
        });
}

void pucHyperlinkLabel::UserControl_Click() {
    int32_t Scr_hDC = 0;
    int32_t R = 0;
    QLT_TRAP(10630, "pucHyperlinkLabel", "UserControl_Click", QLT_LOCALS(Scr_hDC, R), qltDumpMembers(),
             QLT_NONE);
    // Without a command a click is only reported to the host, and nothing is launched.
    QLT(
        10635, if (Cmnd.empty()) {
            RaiseEvent(&Events::Click);
            return;
        });
    QLT(10640, Scr_hDC = Handle32(GetDesktopWindow()));
    QLT(10645, R = RefusedTarget(Cmnd));
    // The desktop window is passed as the owner of any window the shell shows for the launch.
    QLT(10650,
        if (R == 0) R = Handle32(ShellExecuteA(reinterpret_cast<HWND>(static_cast<intptr_t>(Scr_hDC)), "Open",
                                               Cmnd.c_str(), "", rt::App().Path().c_str(), SW_SHOWNORMAL)));
    QLT(
        10655, if (R <= 32) {
            // A failure reaches the host only as the Error event; nothing is thrown.
            int32_t ErrNum = R;
            std::string ErrMsg = StartDocError(R);
            RaiseEvent(&Events::Error, ErrNum, ErrMsg);
        });
}

void pucHyperlinkLabel::UserControl_DblClick() {
    QLT_TRAP(10665, "pucHyperlinkLabel", "UserControl_DblClick", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10670, RaiseEvent(&Events::DblClick));
}

// With its TabStop on the label keeps the focus, so keyboard and screen reader users reach it, and shows
// it with a focus frame. Otherwise it hands the focus on to the next control in the container's tab order
// (a click gives it the focus then). The Tab is handled before this returns, so a label that the focus
// reaches again while it passes through labels only (a container whose one focusable kind is this label)
// knows the round is over and keeps it.
void pucHyperlinkLabel::UserControl_EnterFocus() {
    QLT_TRAP(10680, "pucHyperlinkLabel", "UserControl_EnterFocus", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(
        10685,
        if (Extender().TabStop()) {
            // Set before the repaint, because UserControl_Paint draws the frame only while Focused
            // is true.
            Focused = true;
            UserControl_Paint();
        } else { PassFocusOn(); });
}

void pucHyperlinkLabel::UserControl_ExitFocus() {
    // A label that passed the focus on was never framed, so there is nothing to repaint.
    if (!Focused) return;
    Focused = false;
    UserControl_Paint();
}

// Enter and Space open a focused label as a click does.
void pucHyperlinkLabel::UserControl_KeyDown(int16_t& KeyCode, int16_t& Shift) {
    // Only a bare Enter (13) or Space (32) counts, and only while this label holds the focus;
    // clearing KeyCode keeps the key from going any further.
    if (!Focused || Shift != 0 || (KeyCode != 13 && KeyCode != 32)) return;
    KeyCode = 0;
    UserControl_Click();
}

void pucHyperlinkLabel::PassFocusOn() {
    // The labels on this thread that are in the middle of passing the focus. If the Tab brings the
    // focus back to one of them, its nested EnterFocus returns here and the label keeps the focus,
    // so the Tabs do not go round forever.
    thread_local std::vector<const pucHyperlinkLabel*> Passing;
    if (std::find(Passing.begin(), Passing.end(), this) != Passing.end()) return;
    Passing.push_back(this);
    // Removes this label from the list on every way out of the function, including an exception
    // from SendKeys.
    struct Done {
        ~Done() { Passing.pop_back(); }
    } done;
    // The second argument makes SendKeys wait until the Tab has been handled, so the list still
    // holds this label if the focus comes back.
    forms::SendKeys("{TAB}", true);
}

// Defaults for a new instance: the container's font, the default colours, the instance's display
// name as caption, and enabled.
void pucHyperlinkLabel::UserControl_InitProperties() {
    QLT_TRAP(10695, "pucHyperlinkLabel", "UserControl_InitProperties", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(10700, SetFont(Ambient().Font));
    QLT(10705, HCol = kDefaultHighlightColor);
    QLT(10710, NCol = kDefaultForeColor);
    QLT(10715, Cap = Ambient().DisplayName);
    // Re-setting the same caption announces it and paints it through the setter's steps.
    QLT(10720, SetCaption(Cap));
    QLT(10725, Active = -1);
    QLT(10730, UserControl_Paint());
}

void pucHyperlinkLabel::UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& X, float& Y) {
    QLT_TRAP(10740, "pucHyperlinkLabel", "UserControl_MouseDown", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(10745, RaiseEvent(&Events::MouseDown, Button, Shift, X, Y));
}

void pucHyperlinkLabel::UserControl_MouseMove(int16_t& Button, int16_t& Shift, float& X, float& Y) {
    QLT_TRAP(10755, "pucHyperlinkLabel", "UserControl_MouseMove", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(10760, RaiseEvent(&Events::MouseMove, Button, Shift, X, Y));
    // The highlight starts once per entry, and only when the label is enabled; tmrHighlight ends
    // it when the cursor leaves.
    QLT(
        10765, if (!UMP && Active == -1) {
            UMP = true;
            UserControl_Paint();
            tmrHighlight.SetEnabled(true);
        });
}

void pucHyperlinkLabel::UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& X, float& Y) {
    QLT_TRAP(10775, "pucHyperlinkLabel", "UserControl_MouseUp", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, X, Y));
    QLT(10780, RaiseEvent(&Events::MouseUp, Button, Shift, X, Y));
}

void pucHyperlinkLabel::UserControl_Paint() {
    int32_t Flags = 0;
    RECT R{};
    int32_t H = 0;
    QLT_TRAP(10790, "pucHyperlinkLabel", "UserControl_Paint",
             QLT_LOCALS(Flags, (R, "{Cannot dump external UDTs}"), H), qltDumpMembers(), QLT_NONE);
    // The accessible role and name follow the caption on every paint.
    SetAccessible(forms::AccessibleRole::Link, Cap);
    QLT(10795, Cls());
    // A disabled label never stays highlighted, and its polling stops.
    QLT(
        10800, if (Active == 0) {
            UMP = false;
            tmrHighlight.SetEnabled(false);
        });
    // The sizes below are the caption's plus the border's, so that a border never cuts the caption, and
    // plus the focus frame's room for a label that Tab reaches.
    QLT(
        10805, if (ASize && !WWrap) {
            // In pixels, then twips: an 80-pixel caption with a 4-pixel border and a FrameRoom of
            // 2 is 80 + 4 + 4 = 88 pixels, or 1320 twips at 15 per pixel. The height adds the
            // frame room only once, because the frame needs room only below the caption.
            Extender().SetWidth(rt::Mul32(TextWidth(Cap) + BorderPixels(true) + 2 * FrameRoom(),
                                          forms::Screen.TwipsPerPixelX()));
            Extender().SetHeight(rt::Mul32(TextHeight(Cap) + BorderPixels(false) + FrameRoom(),
                                           forms::Screen.TwipsPerPixelY()));
        });
    // The colour and underline are chosen again on every paint from UMP, which overrides what the
    // setters last put into the base.
    QLT(
        10810,
        if (UMP) {
            UserControl::SetForeColor(HCol);
            UserControl::Font()->SetUnderline(true);
        } else {
            UserControl::SetForeColor(NCol);
            UserControl::Font()->SetUnderline(false);
        });
    // The caption keeps FrameRoom pixels free on the left and right.
    QLT(10815, R = RECT{FrameRoom(), 0, ScaleWidth() - FrameRoom(), ScaleHeight()});
    QLT(
        10820, switch (TxtAlign) {
            case 0:
                Flags = DT_LEFT;
                break;
            case 1:
                Flags = DT_RIGHT;
                break;
            case 2:
                Flags = DT_CENTER;
                break;
            default:
                Flags = 0;
        });
    QLT(10825, if (WWrap) Flags = Flags | DT_WORDBREAK);
    // DT_NOPREFIX shows '&' as itself instead of underlining the next letter.
    QLT(10830, Flags = Flags | DT_NOPREFIX);
    // The text ends at its first NUL, as the platform call reads it.
    QLT(10835, std::string text = Cap + '\0';
        H = DrawTextA(UserControl::hDC(), text.c_str(), -1, &R, static_cast<UINT>(Flags)));
    // With word wrap on, the height follows the wrapped text: the height returned by DrawTextA,
    // plus the border and the frame room.
    QLT(10840, if (WWrap) Extender().SetHeight(
                   rt::Mul32(H + BorderPixels(false) + FrameRoom(), forms::Screen.TwipsPerPixelY())));
    // Drawn after the caption so that the frame lies over it, and before Refresh shows the result.
    if (Focused) DrawFocusFrame(Flags);
    QLT(10845, Refresh());
}

// The pixels a label that Tab reaches keeps free on each side of its caption (and below it) for its focus
// frame, so that the frame never runs through the caption; none with TabStop off, which draws as it did.
int32_t pucHyperlinkLabel::FrameRoom() {
    // Sited() is checked first, so the Extender is only asked for its TabStop once the control has
    // a container.
    return Sited() && Extender().TabStop() ? 2 : 0;
}

// The focused label's frame: dotted, in its text colour, as a focused button shows its own, round the
// caption in the room kept for it (round the whole surface for an empty caption).
void pucHyperlinkLabel::DrawFocusFrame(int32_t Flags) {
    const int32_t W = ScaleWidth(), Ht = ScaleHeight(), M = FrameRoom();
    if (W <= 0 || Ht <= 0) return;
    HDC dc = UserControl::hDC();
    RECT T{M, 0, W - M, Ht};
    const std::string text = Cap + '\0';
    // DT_CALCRECT only measures the caption into T and draws nothing.
    DrawTextA(dc, text.c_str(), -1, &T, static_cast<UINT>(Flags | DT_CALCRECT));
    int32_t w = std::min<int32_t>(W - 2 * M, T.right - T.left), h = std::min<int32_t>(Ht, T.bottom - T.top);
    // The frame follows the alignment: with W = 100, M = 2 and a caption 40 wide, centring gives x
    // = 2 + (96 - 40) / 2 = 30, so the frame runs from 28 to 71.
    int32_t x = TxtAlign == 1 ? W - M - w : TxtAlign == 2 ? M + (W - 2 * M - w) / 2 : M;
    if (w <= 0 || h <= 0) x = M, w = W - 2 * M, h = Ht;
    const int32_t left = std::max(0, x - M), right = std::min(W - 1, x + w + M - 1);
    const int32_t top = 0, bottom = std::min(Ht - 1, h + M - 1);
    COLORREF colour = 0;
    // Converts a system colour such as the default button text into the actual RGB value that
    // SetPixel needs.
    OleTranslateColor(NCol, nullptr, &colour);
    // Every other pixel, in a checkerboard, so that the dots meet at the corners as the desktop's do.
    const auto Dot = [&](int32_t x, int32_t y) {
        if ((x + y) % 2 == 0) SetPixel(dc, x, y, colour);
    };
    for (int32_t x = left; x <= right; ++x) Dot(x, top), Dot(x, bottom);
    for (int32_t y = top; y <= bottom; ++y) Dot(left, y), Dot(right, y);
}

void pucHyperlinkLabel::UserControl_ReadProperties(forms::PropertyBag& PropBag) {
    QLT_TRAP(10855, "pucHyperlinkLabel", "UserControl_ReadProperties", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(PropBag));
    // Each read names the same default that UserControl_WriteProperties writes with, so a saved
    // control reads back as it was.
    QLT(10860, SetFont(rt::ObjPtr<StdFont>::From(PropBag.ReadProperty("Font", Ambient().Font.ToVariant()))));
    QLT(10865, NCol = static_cast<OLE_COLOR>(
                   rt::CLng(PropBag.ReadProperty("ForeColor", static_cast<int32_t>(kDefaultForeColor)))));
    QLT(10870, HCol = static_cast<OLE_COLOR>(rt::CLng(
                   PropBag.ReadProperty("HighlightColor", static_cast<int32_t>(kDefaultHighlightColor)))));
    QLT(10875, Cap = rt::CStr(PropBag.ReadProperty("Caption", Ambient().DisplayName)));
    QLT(10880, UserControl::SetBackColor(static_cast<OLE_COLOR>(
                   rt::CLng(PropBag.ReadProperty("BackColor", static_cast<int32_t>(kDefaultBackColor))))));
    // The members are set directly, and only the final SetCaption and paint apply them, so the
    // setters' announcements do not run once for each property.
    QLT(10885, Cmnd = rt::CStr(PropBag.ReadProperty("Command", "")));
    QLT(10890, UserControl::SetBorderStyle(rt::CInt(PropBag.ReadProperty("BorderStyle", int16_t(0)))));
    QLT(10895, ASize = rt::CBool(PropBag.ReadProperty("AutoSize", false)));
    QLT(10900, WWrap = rt::CBool(PropBag.ReadProperty("WordWrap", false)));
    QLT(10905, TxtAlign = rt::CInt(PropBag.ReadProperty("Alignment", int16_t(0))));
    QLT(10910, Active = rt::CInt(PropBag.ReadProperty("Enabled", int16_t(-1))));
    QLT(10915, SetCaption(Cap));
    QLT(10920, UserControl_Paint());
}

void pucHyperlinkLabel::UserControl_WriteProperties(forms::PropertyBag& PropBag) {
    QLT_TRAP(10930, "pucHyperlinkLabel", "UserControl_WriteProperties", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(PropBag));
    // The third argument is the default, matching the one used in UserControl_ReadProperties;
    // Enabled is written as Active's -1 or 0.
    QLT(10935, PropBag.WriteProperty("Font", Font().ToVariant(), Ambient().Font.ToVariant()));
    QLT(10940, PropBag.WriteProperty("ForeColor", static_cast<int32_t>(NCol),
                                     static_cast<int32_t>(kDefaultForeColor)));
    QLT(10945, PropBag.WriteProperty("HighlightColor", static_cast<int32_t>(HCol),
                                     static_cast<int32_t>(kDefaultHighlightColor)));
    QLT(10950, PropBag.WriteProperty("Caption", Cap, Ambient().DisplayName));
    QLT(10955, PropBag.WriteProperty("BackColor", static_cast<int32_t>(UserControl::BackColor()),
                                     static_cast<int32_t>(kDefaultBackColor)));
    QLT(10960, PropBag.WriteProperty("Command", Cmnd, ""));
    QLT(10965, PropBag.WriteProperty("BorderStyle", UserControl::BorderStyle(), int16_t(0)));
    QLT(10970, PropBag.WriteProperty("AutoSize", ASize, false));
    QLT(10975, PropBag.WriteProperty("WordWrap", WWrap, false));
    QLT(10980, PropBag.WriteProperty("Alignment", TxtAlign, int16_t(0)));
    QLT(10985, PropBag.WriteProperty("Enabled", Active, int16_t(-1)));
}

// Colours are rendered as the 32-bit numbers the original keeps them in.
std::string pucHyperlinkLabel::qltDumpMembers() const {
    QLT_NOTRAP(10995, "pucHyperlinkLabel", "qltDumpMembers");
    return ::qlt::Dump({::qlt::Local("Cap", Cap), ::qlt::Local("Cmnd", Cmnd),
                        ::qlt::Local("HCol", static_cast<int32_t>(HCol)),
                        ::qlt::Local("NCol", static_cast<int32_t>(NCol)), ::qlt::Local("UMP", UMP),
                        ::qlt::Local("ASize", ASize), ::qlt::Local("WWrap", WWrap),
                        ::qlt::Local("TxtAlign", TxtAlign), ::qlt::Local("Active", Active)});
}
