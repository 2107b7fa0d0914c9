/*
 * Implements a panel control that paints a background (a solid colour or a tiled picture), an
 * optional picture, an optional caption and a border into its persistent image. After each repaint
 * it tells its container the inner area through its Resize event, so hosted controls can be laid
 * out. Every public member and toolkit notice runs under a QLT_TRAP handler whose numbered steps
 * identify what failed, and most setters run a qlt::Property chain of store, announce and repaint
 * steps. The painting helper ioPaint is created in Initialize and released in Terminate. The font
 * is held with a change listener that re-announces Font and repaints, and ReadProperties and
 * WriteProperties persist the same properties with matching defaults.
 */
#include "controls/pucPanel.h"

#include <rt/App.h>
#include <rt/Int.h>

#include <cstdio>

#include <forms/Form.h>

#include "controls/ControlError.h"
#include "controls/modGDIDrawing.h"
#include "errortrap/Property.h"
#include "errortrap/Trap.h"

using controls::SystemColor;

namespace {

// Placeholder texts the trap's dumps show instead of a value: UDT_PARAM for parameters such as
// colours and the property bag, EXTERNAL_UDT for the colour fields listed in qltDumpMembers.
#define UDT_PARAM "{Can't dump UDT parameters}"
#define EXTERNAL_UDT "{Cannot dump external UDTs}"

// The dispatch id a form designer offers as the control's About entry.
constexpr DISPID kDispidAboutBox = -552;

// Holds the About action as a function-local static, so one action is shared by every panel in the
// process; it stays empty until SetAboutBox gives it one.
std::function<void()>& AboutBox() {
    static std::function<void()> show;
    return show;
}

}  // namespace

// Replaces the shared About action for all panels at once; passing an empty function makes About
// do nothing again.
void pucPanel::SetAboutBox(std::function<void()> showModal) {
    AboutBox() = std::move(showModal);
}

// True at run time and false while the container is being designed, taken from the ambient
// UserMode; SetEnabled, ReadProperties and the border choice in Refresh depend on it.
bool pucPanel::Runs() {
    return Ambient().UserMode;
}

// ---- the public interface ----

void pucPanel::ForceResize() {
    // Calls the Resize handler directly, so the panel repaints and raises Resize with its current
    // inner area even when its size has not changed.
    QLT_TRAP(32000, "pucPanel", "ForceResize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32005, UserControl_Resize());
}

// Each getter returns its field from inside a QLT step; the plain return after it gives a default
// result for the case where that step does not return.
bool pucPanel::UseMaskColor() {
    QLT_TRAP(32010, "pucPanel", "UseMaskColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32015, return pUseMaskColor);
    return false;
}

void pucPanel::SetUseMaskColor(bool UseMaskColor) {
    QLT_TRAP(32020, "pucPanel", "UseMaskColor", QLT_NONE, qltDumpMembers(), QLT_PARAMS(UseMaskColor));
    // The Property helper is bound to this panel, the property name, the field and the incoming
    // value; its step objects run in the order passed to Run, with one QLT_STEPS number per step.
    const qlt::Property p(*this, "UseMaskColor", pUseMaskColor, UseMaskColor);
    // Announce and Refresh come after Store, so the announcement and the repaint both see the new
    // value.
    qltTrap_.Run(QLT_STEPS(32025, 32030, 32035, 32040), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

void pucPanel::OLEDrag() {
    QLT_TRAP(32045, "pucPanel", "OLEDrag", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Hands the drag start to the base control; the toolkit's drag notices then reach the panel's
    // own events through the handlers further down.
    QLT(32050, UserControl::OLEDrag());
}

int32_t pucPanel::OLEDropMode() {
    QLT_TRAP(32055, "pucPanel", "OLEDropMode", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32060, return UserControl::OLEDropMode());
    return 0;
}

void pucPanel::SetOLEDropMode(int32_t OLEDropMode) {
    QLT_TRAP(32065, "pucPanel", "OLEDropMode", QLT_NONE, qltDumpMembers(), QLT_PARAMS(OLEDropMode));
    // Built without a field: the drop mode is kept by the base control, so the chain only sets it
    // through SetOLEDropModeNumber and then announces the change, with no repaint step.
    const qlt::Property p(*this, "OLEDropMode");
    qltTrap_.Run(
        QLT_STEPS(32070, 32075), [&] { SetOLEDropModeNumber(OLEDropMode); }, p.Announce());
}

std::string pucPanel::Version() {
    char text[64] = "";
    QLT_TRAP(32080, "pucPanel", "Version", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Formats the application version as major, two-digit minor and four-digit revision, so 1, 2
    // and 35 give "1.02.0035"; snprintf is bounded by the 64-byte buffer.
    QLT(32085, std::snprintf(text, sizeof text, "%d.%02d.%04d", rt::App().Major(), rt::App().Minor(),
                             rt::App().Revision()));
    return text;
}

void pucPanel::SetVersion(const std::string& Version) {
    // Takes a value and does nothing with it beyond the trap, so Version reads the same whatever
    // is assigned to it.
    QLT_TRAP(32090, "pucPanel", "Version", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Version));
}

int16_t pucPanel::PictureOffsetX() {
    QLT_TRAP(32095, "pucPanel", "PictureOffsetX", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32100, return pPictureOffsetX);
    return 0;
}

void pucPanel::SetPictureOffsetX(int16_t PictureOffsetX) {
    QLT_TRAP(32105, "pucPanel", "PictureOffsetX", QLT_NONE, qltDumpMembers(), QLT_PARAMS(PictureOffsetX));
    // The picture offsets are added in zGetAlignment after the nine-way placement, so they shift
    // the picture without changing which edge or corner it is aligned to.
    const qlt::Property p(*this, "PictureOffsetX", pPictureOffsetX, PictureOffsetX);
    qltTrap_.Run(QLT_STEPS(32110, 32115, 32120, 32125), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int16_t pucPanel::PictureOffsetY() {
    QLT_TRAP(32130, "pucPanel", "PictureOffsetY", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32135, return pPictureOffsetY);
    return 0;
}

void pucPanel::SetPictureOffsetY(int16_t PictureOffsetY) {
    QLT_TRAP(32140, "pucPanel", "PictureOffsetY", QLT_NONE, qltDumpMembers(), QLT_PARAMS(PictureOffsetY));
    const qlt::Property p(*this, "PictureOffsetY", pPictureOffsetY, PictureOffsetY);
    qltTrap_.Run(QLT_STEPS(32145, 32150, 32155, 32160), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int16_t pucPanel::CaptionOffsetX() {
    QLT_TRAP(32165, "pucPanel", "CaptionOffsetX", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32170, return pCaptionOffsetX);
    return 0;
}

void pucPanel::SetCaptionOffsetX(int16_t CaptionOffsetX) {
    QLT_TRAP(32175, "pucPanel", "CaptionOffsetX", QLT_NONE, qltDumpMembers(), QLT_PARAMS(CaptionOffsetX));
    // The caption offsets shift the caption box in the same way, after alignment, through
    // Refresh's call to zGetAlignment.
    const qlt::Property p(*this, "CaptionOffsetX", pCaptionOffsetX, CaptionOffsetX);
    qltTrap_.Run(QLT_STEPS(32180, 32185, 32190, 32195), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int16_t pucPanel::CaptionOffsetY() {
    QLT_TRAP(32200, "pucPanel", "CaptionOffsetY", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32205, return pCaptionOffsetY);
    return 0;
}

void pucPanel::SetCaptionOffsetY(int16_t CaptionOffsetY) {
    QLT_TRAP(32210, "pucPanel", "CaptionOffsetY", QLT_NONE, qltDumpMembers(), QLT_PARAMS(CaptionOffsetY));
    const qlt::Property p(*this, "CaptionOffsetY", pCaptionOffsetY, CaptionOffsetY);
    qltTrap_.Run(QLT_STEPS(32215, 32220, 32225, 32230), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int16_t pucPanel::Margin() {
    QLT_TRAP(32235, "pucPanel", "Margin", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32240, return pMargin);
    return 0;
}

void pucPanel::SetMargin(int16_t Margin) {
    QLT_TRAP(32245, "pucPanel", "Margin", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Margin));
    // Margin shrinks the area zGetAlignment measures on both sides and is then added to the final
    // position; the worked numbers are in zGetAlignment.
    const qlt::Property p(*this, "Margin", pMargin, Margin);
    qltTrap_.Run(QLT_STEPS(32250, 32255, 32260, 32265), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

// Shows the action registered through SetAboutBox, the same one for every panel.
void pucPanel::About() {
    QLT_TRAP(32270, "pucPanel", "About", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Every failure is ignored: without a box nothing happens.
    QLT_SKIP(32275, if (AboutBox()) AboutBox()());
}

bool pucPanel::Enabled() {
    QLT_TRAP(32280, "pucPanel", "Enabled", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32285, return pEnabled);
    return false;
}

void pucPanel::SetEnabled(bool Enabled) {
    QLT_TRAP(32290, "pucPanel", "Enabled", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Enabled));
    const qlt::Property p(*this, "Enabled", pEnabled, Enabled);
    // While the container is designed the window itself stays enabled.
    qltTrap_.Run(
        QLT_STEPS(32295, 32300, 32305, 32310, 32315), p.Unchanged(), p.Store(),
        [&] {
            // The window is enabled only at run time; pEnabled is still stored and handed to
            // PaintText and PaintPicture, so at design time a False value changes only the
            // drawing.
            if (Runs()) UserControl::SetEnabled(pEnabled);
        },
        p.Announce(), p.Refresh());
}

bool pucPanel::WordWrap() {
    QLT_TRAP(32320, "pucPanel", "WordWrap", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32325, return pWordWrap);
    return false;
}

void pucPanel::SetWordWrap(bool WordWrap) {
    QLT_TRAP(32330, "pucPanel", "WordWrap", QLT_NONE, qltDumpMembers(), QLT_PARAMS(WordWrap));
    // WordWrap matters only in Refresh's choice between multi-line and single-line drawing; a
    // carriage return in the caption has the same effect.
    const qlt::Property p(*this, "WordWrap", pWordWrap, WordWrap);
    qltTrap_.Run(QLT_STEPS(32335, 32340, 32345, 32350), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int32_t pucPanel::Alignment() {
    QLT_TRAP(32355, "pucPanel", "Alignment", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32360, return pAlignment);
    return 0;
}

void pucPanel::SetAlignment(int32_t Alignment) {
    QLT_TRAP(32365, "pucPanel", "Alignment", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Alignment));
    const qlt::Property p(*this, "Alignment", pAlignment, Alignment);
    // Within is given the bounds 0 and 2 with zRaiseError and runs first, ahead of Unchanged and
    // Store. In Refresh, 1 maps to DT_RIGHT, 2 to DT_CENTER and 0 to no flag.
    qltTrap_.Run(QLT_STEPS(32370, 32375, 32380, 32385, 32390), p.Within(0, 2, &pucPanel::zRaiseError),
                 p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::MaskColor() {
    QLT_TRAP(32395, "pucPanel", "MaskColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32400, return pMaskColor);
    return 0;
}

void pucPanel::SetMaskColor(OleColor MaskColor) {
    QLT_TRAP(32405, "pucPanel", "MaskColor", QLT_NONE, qltDumpMembers(), QLT_PARAMS((MaskColor, UDT_PARAM)));
    const qlt::Property p(*this, "MaskColor", pMaskColor, MaskColor);
    // This setter, like the other colour and picture setters, has no Unchanged step before Store;
    // its chain is only Store, Announce and Refresh.
    qltTrap_.Run(QLT_STEPS(32410, 32415, 32420), p.Store(), p.Announce(), p.Refresh());
}

std::string pucPanel::Caption() {
    QLT_TRAP(32425, "pucPanel", "Caption", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32430, return pCaption);
    return {};
}

void pucPanel::SetCaption(const std::string& Caption) {
    QLT_TRAP(32435, "pucPanel", "Caption", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Caption));
    const qlt::Property p(*this, "Caption", pCaption, Caption);
    // Run's result gates the rest: when this first chain returns false, the accessible name is not
    // updated and nothing is announced or repainted.
    if (!qltTrap_.Run(QLT_STEPS(32440, 32445), p.Unchanged(), p.Store())) return;
    // The accessible name follows the stored caption and is set before the change is announced.
    SetAccessible(forms::AccessibleRole::Panel, pCaption);
    qltTrap_.Run(QLT_STEPS(32450, 32455), p.Announce(), p.Refresh());
}

int32_t pucPanel::hWnd() {
    QLT_TRAP(32460, "pucPanel", "hWnd", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // The window handle and device context come from the base control as numbers; Refresh paints
    // into hDC().
    QLT(32465, return hWndNumber());
    return 0;
}

int32_t pucPanel::hDC() {
    QLT_TRAP(32470, "pucPanel", "hDC", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32475, return hDCNumber());
    return 0;
}

pucPanel::PictureRef pucPanel::Picture() {
    QLT_TRAP(32480, "pucPanel", "Picture", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32485, return pPicture);
    return {};
}

void pucPanel::SetPicture(const PictureRef& Picture) {
    QLT_TRAP(32490, "pucPanel", "Picture", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Picture));
    const qlt::Property p(*this, "Picture", pPicture, Picture);
    // Picture is a by-reference property (propputref in GetClass); the stored reference is drawn
    // at PictureAlignment in Refresh.
    qltTrap_.Run(QLT_STEPS(32495, 32500, 32505), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::PictureRef pucPanel::TilePicture() {
    QLT_TRAP(32510, "pucPanel", "TilePicture", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32515, return pTilePicture);
    return {};
}

void pucPanel::SetTilePicture(const PictureRef& TilePicture) {
    QLT_TRAP(32520, "pucPanel", "TilePicture", QLT_NONE, qltDumpMembers(), QLT_PARAMS(TilePicture));
    const qlt::Property p(*this, "TilePicture", pTilePicture, TilePicture);
    // A non-empty TilePicture replaces the solid BackColor fill in Refresh; setting it to Nothing
    // brings the solid fill back.
    qltTrap_.Run(QLT_STEPS(32525, 32530, 32535), p.Store(), p.Announce(), p.Refresh());
}

int32_t pucPanel::CaptionAlignment() {
    QLT_TRAP(32540, "pucPanel", "CaptionAlignment", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32545, return pCaptionAlignment);
    return 0;
}

void pucPanel::SetCaptionAlignment(int32_t CaptionAlignment) {
    QLT_TRAP(32550, "pucPanel", "CaptionAlignment", QLT_NONE, qltDumpMembers(), QLT_PARAMS(CaptionAlignment));
    const qlt::Property p(*this, "CaptionAlignment", pCaptionAlignment, CaptionAlignment);
    // Values 0 to 8 pick a cell of a three by three grid in zGetAlignment: the value modulo 3
    // picks the column and the value divided by 3 the row, so 3 is left middle and 5 is right
    // middle.
    qltTrap_.Run(QLT_STEPS(32555, 32560, 32565, 32570, 32575), p.Within(0, 8, &pucPanel::zRaiseError),
                 p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int32_t pucPanel::PictureAlignment() {
    QLT_TRAP(32580, "pucPanel", "PictureAlignment", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32585, return pPictureAlignment);
    return 0;
}

void pucPanel::SetPictureAlignment(int32_t PictureAlignment) {
    QLT_TRAP(32590, "pucPanel", "PictureAlignment", QLT_NONE, qltDumpMembers(), QLT_PARAMS(PictureAlignment));
    const qlt::Property p(*this, "PictureAlignment", pPictureAlignment, PictureAlignment);
    // Same nine-cell range as CaptionAlignment; the default 5 puts the picture at the right edge,
    // centred vertically.
    qltTrap_.Run(QLT_STEPS(32595, 32600, 32605, 32610, 32615), p.Within(0, 8, &pucPanel::zRaiseError),
                 p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

// The inner area in twips: the surface less the border width on every side.
int32_t pucPanel::ClientLeft() {
    // Offset is the border width BorderWidthEx gives for the current style, multiplied by twips
    // per pixel: a width of 2 at 15 twips per pixel gives 30.
    int16_t Offset = 0;
    QLT_TRAP(32620, "pucPanel", "ClientLeft", QLT_LOCALS(Offset), qltDumpMembers(), QLT_NONE);
    QLT(32625, Offset = modGDIDrawing::BorderWidthEx(
                   static_cast<modGDIDrawing::BorderStyleConstants>(pBorderStyle)));
    QLT(32630, return rt::Mul32(Offset, forms::Screen.TwipsPerPixelX()));
    return 0;
}

int32_t pucPanel::ClientTop() {
    // Same as ClientLeft on the vertical axis, using TwipsPerPixelY.
    int16_t Offset = 0;
    QLT_TRAP(32635, "pucPanel", "ClientTop", QLT_LOCALS(Offset), qltDumpMembers(), QLT_NONE);
    QLT(32640, Offset = modGDIDrawing::BorderWidthEx(
                   static_cast<modGDIDrawing::BorderStyleConstants>(pBorderStyle)));
    QLT(32645, return rt::Mul32(Offset, forms::Screen.TwipsPerPixelY()));
    return 0;
}

int32_t pucPanel::ClientWidth() {
    int16_t Offset = 0;
    QLT_TRAP(32650, "pucPanel", "ClientWidth", QLT_LOCALS(Offset), qltDumpMembers(), QLT_NONE);
    QLT(32655, Offset = modGDIDrawing::BorderWidthEx(
                   static_cast<modGDIDrawing::BorderStyleConstants>(pBorderStyle)));
    // The border is taken off both sides before converting: a ScaleWidth of 200 with a border
    // width of 2 at 15 twips per pixel gives (200 - 4) * 15 = 2940.
    QLT(32660, return rt::ToInt32(static_cast<double>(ScaleWidth() - rt::Mul16(2, Offset)) *
                                  forms::Screen.TwipsPerPixelX()));
    return 0;
}

int32_t pucPanel::ClientHeight() {
    int16_t Offset = 0;
    QLT_TRAP(32665, "pucPanel", "ClientHeight", QLT_LOCALS(Offset), qltDumpMembers(), QLT_NONE);
    QLT(32670, Offset = modGDIDrawing::BorderWidthEx(
                   static_cast<modGDIDrawing::BorderStyleConstants>(pBorderStyle)));
    // Likewise vertically: a ScaleHeight of 120, a border width of 2 and 15 twips per pixel give
    // (120 - 4) * 15 = 1740.
    QLT(32675, return rt::ToInt32(static_cast<double>(ScaleHeight() - rt::Mul16(2, Offset)) *
                                  forms::Screen.TwipsPerPixelY()));
    return 0;
}

int32_t pucPanel::BorderStyle() {
    QLT_TRAP(32680, "pucPanel", "BorderStyle", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32685, return pBorderStyle);
    return 0;
}

void pucPanel::SetBorderStyle(int32_t BorderStyle) {
    QLT_TRAP(32690, "pucPanel", "BorderStyle", QLT_NONE, qltDumpMembers(), QLT_PARAMS(BorderStyle));
    const qlt::Property p(*this, "BorderStyle", pBorderStyle, BorderStyle);
    // Styles 0 to 12 are drawn by DrawFrameEx, except 6, and 0 while designing, which Refresh
    // draws as a one-line rectangle in BorderColor.
    qltTrap_.Run(QLT_STEPS(32695, 32700, 32705, 32710, 32715), p.Within(0, 12, &pucPanel::zRaiseError),
                 p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

// Paints background, picture, caption and border into the persistent image, then shows it. Its own
// handler: 398 (not sited yet) ends the repaint silently; any other failure skips the step that failed,
// and a failed test takes its first way.
void pucPanel::Refresh() {
    // Positions and sizes start at zero, so a step skipped after a failure leaves zero for the
    // values it would have set; QLT_LOCALS lets the trap dump them.
    int32_t PX = 0, PY = 0, PW = 0, PH = 0, TX = 0, TY = 0, TW = 0, TH = 0, Flags = 0;
    bool Stopped = false, MultiLine = true, Outline = true;
    QLT_TRAP(32720, "pucPanel", "Refresh", QLT_LOCALS(PX, PY, PW, PH, TX, TY, TW, TH, Flags),
             qltDumpMembers(), QLT_NONE);
    // Off screen (a page not shown yet, a window being laid out) the panel draws once, at the size it has
    // when its image is read or drawn on, or when it shows (its Show draws it then).
    if (PutOffPaint([this] { Refresh(); })) return;
    // Step runs one painting statement and swallows whatever it throws, so one failed piece does
    // not stop the others; only errObjectNotLoaded sets Stopped, after which every later Step
    // returns at once, the final UserControl::Refresh included.
    const auto Step = [&](auto&& body) {
        if (Stopped) return;
        try {
            body();
        } catch (const rt::Error& e) {
            if (e.Number() == rt::errObjectNotLoaded) Stopped = true;
        } catch (...) {
        }
    };
    // W and H read the scale size again at each call, so every piece uses the size current at its
    // own step.
    const auto W = [&] { return ScaleWidth(); };
    const auto H = [&] { return ScaleHeight(); };
    // A tile picture covers the whole surface instead of the solid back colour; the if and else
    // mean the two are never both drawn.
    if (!pTilePicture) {
        QLT_PASS(32725, Step([&] {
                     modGDIDrawing::DrawSolidBox(hDC(), 0, 0, W(), H(), pBackColor,
                                                 modGDIDrawing::gdiFillSolid);
                 }));
    } else {
        QLT_PASS(32730, Step([&] { ioPaint->TileImage(hDC(), pTilePicture.Get(), 0, 0, W(), H(), 0); }));
    }
    if (pPicture) {
        QLT_PASS(32735, Step([&] {
                     // Picture sizes are in HIMETRIC and are converted to pixels: a width of 2540
                     // (one inch) gives 96 pixels at 96 dots per inch.
                     PW = rt::ToInt32(static_cast<double>(
                         ScaleX(static_cast<float>(pPicture->Width()), forms::vbHimetric, forms::vbPixels)));
                 }));
        QLT_PASS(32740, Step([&] {
                     PH = rt::ToInt32(static_cast<double>(
                         ScaleY(static_cast<float>(pPicture->Height()), forms::vbHimetric, forms::vbPixels)));
                 }));
        QLT_PASS(32745, Step([&] {
                     // PX and PY are outputs here; PW and PH must already be set, since the right
                     // and bottom cells subtract them.
                     zGetAlignment(pPictureAlignment, PX, PY, PW, PH, pPictureOffsetX, pPictureOffsetY, 0);
                 }));
        QLT_PASS(32750, Step([&] {
                     // MaskColor is passed only when UseMaskColor is on, -1 otherwise; pEnabled
                     // goes to the painter along with two system colours.
                     ioPaint->PaintPicture(hDC(), pPicture.ToVariant(), PX, PY, PW, PH,
                                           pUseMaskColor ? pMaskColor : -1, pEnabled, false, SystemColor(15),
                                           false, SystemColor(16));
                 }));
    }
    if (!pCaption.empty()) {
        // Alignment 1 gives DT_RIGHT, 2 gives DT_CENTER, and any other value no flag, which is
        // left alignment in DrawText terms.
        QLT_PASS(32755, Step([&] { Flags = pAlignment == 1 ? DT_RIGHT : pAlignment == 2 ? DT_CENTER : 0; }));
        // DT_NOPREFIX draws an ampersand as written instead of underlining the character after it.
        QLT_PASS(32760, Step([&] { Flags |= DT_NOPREFIX; }));
        // A carriage return in the caption forces multi-line drawing even with WordWrap off.
        QLT_PASS(32765, Step([&] { MultiLine = pCaption.find('\r') != std::string::npos || pWordWrap; }));
        // The bar binds before the conditional, so the false branch is DT_SINGLELINE |
        // DT_END_ELLIPSIS: one line, cut with an ellipsis when too wide.
        QLT_PASS(32770, Step([&] { Flags |= MultiLine ? DT_WORDBREAK : DT_SINGLELINE | DT_END_ELLIPSIS; }));
        // TW and TH are measured with the control's font, which SetFont and ReadProperties hand to
        // the base control.
        QLT_PASS(32775, Step([&] { TW = TextWidth(pCaption); }));
        QLT_PASS(32780, Step([&] { TH = TextHeight(pCaption); }));
        QLT_PASS(32785, Step([&] {
                     zGetAlignment(pCaptionAlignment, TX, TY, TW, TH, pCaptionOffsetX, pCaptionOffsetY, 0);
                 }));
        QLT_PASS(32790, Step([&] {
                     // The text box is TW wide but runs from TY down to the full height H() rather
                     // than TH; gdi3D is passed with the highlight and shadow colours.
                     modGDIDrawing::PaintText(hDC(), pCaption, TX, TY, TW, H(), Flags, pForeColor, pEnabled,
                                              pHighlightColor, pShadowColor, modGDIDrawing::gdi3D);
                 }));
    }
    QLT_PASS(32795, Step([&] {
                 // Outline is true for style 6, and for style 0 only while designing, so a
                 // borderless panel still shows its bounds in the designer.
                 const bool Designing = !Ambient().UserMode;
                 Outline = (Designing && pBorderStyle == 0) || pBorderStyle == 6;
             }));
    if (Outline) {
        QLT_PASS(32800, Step([&] {
                     ioPaint->Rectangle(hDC(), 0, 0, W() - 1, H() - 1, 1, 0xF00021, false, pBackColor,
                                        pBorderColor);
                 }));
    } else {
        QLT_PASS(32805, Step([&] {
                     // Every other style, 0 at run time included, is drawn by DrawFrameEx with the
                     // four highlight and shadow colours and BorderColor.
                     modGDIDrawing::DrawFrameEx(
                         hDC(), 0, 0, W(), H(),
                         static_cast<modGDIDrawing::BorderStyleConstants>(pBorderStyle), -1, pHighlightColor,
                         pHighlightDkColor, pShadowColor, pShadowDkColor, pBorderColor, true);
                 }));
    }
    // The base control's Refresh runs last, after each piece has been painted into the image.
    QLT_PASS(32810, Step([&] { UserControl::Refresh(); }));
}

pucPanel::OleColor pucPanel::BorderColor() {
    QLT_TRAP(32815, "pucPanel", "BorderColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32820, return pBorderColor);
    return 0;
}

void pucPanel::SetBorderColor(OleColor BorderColor) {
    QLT_TRAP(32825, "pucPanel", "BorderColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((BorderColor, UDT_PARAM)));
    // BorderColor serves both border paths in Refresh: the outline rectangle and DrawFrameEx.
    const qlt::Property p(*this, "BorderColor", pBorderColor, BorderColor);
    qltTrap_.Run(QLT_STEPS(32830, 32835, 32840, 32845), p.Unchanged(), p.Store(), p.Announce(), p.Refresh());
}

int32_t pucPanel::MousePointer() {
    QLT_TRAP(32850, "pucPanel", "MousePointer", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32855, return UserControl::MousePointer());
    return 0;
}

// The pointer is kept by the base control, so the chain sets it by number and announces it, with
// no repaint.
void pucPanel::SetMousePointer(int32_t MousePointer) {
    QLT_TRAP(32860, "pucPanel", "MousePointer", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((MousePointer, UDT_PARAM)));
    const qlt::Property p(*this, "MousePointer");
    qltTrap_.Run(
        QLT_STEPS(32865, 32870), [&] { SetMousePointerNumber(MousePointer); }, p.Announce());
}

pucPanel::PictureRef pucPanel::MouseIcon() {
    QLT_TRAP(32875, "pucPanel", "MouseIcon", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32880, return UserControl::MouseIcon());
    return {};
}

void pucPanel::SetMouseIcon(const PictureRef& MouseIcon) {
    QLT_TRAP(32885, "pucPanel", "MouseIcon", QLT_NONE, qltDumpMembers(), QLT_PARAMS(MouseIcon));
    const qlt::Property p(*this, "MouseIcon");
    qltTrap_.Run(
        QLT_STEPS(32890, 32895), [&] { UserControl::SetMouseIcon(MouseIcon); }, p.Announce());
}

pucPanel::FontRef pucPanel::Font() {
    QLT_TRAP(32900, "pucPanel", "Font", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32905, return pFont);
    return {};
}

void pucPanel::SetFont(const FontRef& Font) {
    QLT_TRAP(32910, "pucPanel", "Font", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Font));
    const qlt::Property p(*this, "Font");
    qltTrap_.Run(
        QLT_STEPS(32915, 32920, 32925, 32930, 32935),
        [&] {
            // A null font raises 380 before AttachFont runs, so the current font and its listener
            // stay in place.
            if (!Font) zRaiseError(380, "Cannot set Font to Nothing");
        },
        [&] { AttachFont(Font); }, [&] { UserControl::SetFont(pFont); }, p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::BackColor() {
    QLT_TRAP(32940, "pucPanel", "BackColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32945, return pBackColor);
    return 0;
}

void pucPanel::SetBackColor(OleColor BackColor) {
    QLT_TRAP(32950, "pucPanel", "BackColor", QLT_NONE, qltDumpMembers(), QLT_PARAMS((BackColor, UDT_PARAM)));
    const qlt::Property p(*this, "BackColor", pBackColor, BackColor);
    // BackColor fills the surface when there is no TilePicture and is also passed to the outline
    // rectangle.
    qltTrap_.Run(QLT_STEPS(32955, 32960, 32965), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::HighlightColor() {
    QLT_TRAP(32970, "pucPanel", "HighlightColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(32975, return pHighlightColor);
    return 0;
}

void pucPanel::SetHighlightColor(OleColor HighlightColor) {
    QLT_TRAP(32980, "pucPanel", "HighlightColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((HighlightColor, UDT_PARAM)));
    const qlt::Property p(*this, "HighlightColor", pHighlightColor, HighlightColor);
    // Highlight and shadow colours are used by PaintText and DrawFrameEx; HighlightDkColor and
    // ShadowDkColor are used only by DrawFrameEx.
    qltTrap_.Run(QLT_STEPS(32985, 32990, 32995), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::HighlightDkColor() {
    QLT_TRAP(33000, "pucPanel", "HighlightDkColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(33005, return pHighlightDkColor);
    return 0;
}

void pucPanel::SetHighlightDkColor(OleColor HighlightDkColor) {
    QLT_TRAP(33010, "pucPanel", "HighlightDkColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((HighlightDkColor, UDT_PARAM)));
    const qlt::Property p(*this, "HighlightDkColor", pHighlightDkColor, HighlightDkColor);
    qltTrap_.Run(QLT_STEPS(33015, 33020, 33025), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::ShadowColor() {
    QLT_TRAP(33030, "pucPanel", "ShadowColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(33035, return pShadowColor);
    return 0;
}

void pucPanel::SetShadowColor(OleColor ShadowColor) {
    QLT_TRAP(33040, "pucPanel", "ShadowColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((ShadowColor, UDT_PARAM)));
    const qlt::Property p(*this, "ShadowColor", pShadowColor, ShadowColor);
    qltTrap_.Run(QLT_STEPS(33045, 33050, 33055), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::ShadowDkColor() {
    QLT_TRAP(33060, "pucPanel", "ShadowDkColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(33065, return pShadowDkColor);
    return 0;
}

void pucPanel::SetShadowDkColor(OleColor ShadowDkColor) {
    QLT_TRAP(33070, "pucPanel", "ShadowDkColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((ShadowDkColor, UDT_PARAM)));
    const qlt::Property p(*this, "ShadowDkColor", pShadowDkColor, ShadowDkColor);
    qltTrap_.Run(QLT_STEPS(33075, 33080, 33085), p.Store(), p.Announce(), p.Refresh());
}

pucPanel::OleColor pucPanel::ForeColor() {
    QLT_TRAP(33090, "pucPanel", "ForeColor", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(33095, return pForeColor);
    return 0;
}

void pucPanel::SetForeColor(OleColor ForeColor) {
    QLT_TRAP(33100, "pucPanel", "ForeColor", QLT_NONE, qltDumpMembers(), QLT_PARAMS((ForeColor, UDT_PARAM)));
    const qlt::Property p(*this, "ForeColor", pForeColor, ForeColor);
    // ForeColor is the caption's text colour in PaintText.
    qltTrap_.Run(QLT_STEPS(33105, 33110, 33115), p.Store(), p.Announce(), p.Refresh());
}

// ---- drag and drop: the toolkit's notices passed on as the panel's events ----

void pucPanel::UserControl_OLECompleteDrag(int32_t& Effect) {
    QLT_TRAP(33120, "pucPanel", "UserControl_OLECompleteDrag", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Effect));
    // Each drag notice is passed on as the panel's event of the same name, with the same arguments
    // in the same order.
    QLT(33125, RaiseEvent(&Events::OLECompleteDrag, Effect));
}

void pucPanel::UserControl_OLEDragDrop(Data& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x,
                                       float& y) {
    QLT_TRAP(33130, "pucPanel", "UserControl_OLEDragDrop", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Data, Effect, Button, Shift, x, y));
    QLT(33135, RaiseEvent(&Events::OLEDragDrop, Data, Effect, Button, Shift, x, y));
}

void pucPanel::UserControl_OLEDragOver(Data& Data, int32_t& Effect, int16_t& Button, int16_t& Shift, float& x,
                                       float& y, int16_t& State) {
    QLT_TRAP(33140, "pucPanel", "UserControl_OLEDragOver", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Data, Effect, Button, Shift, x, y, State));
    QLT(33145, RaiseEvent(&Events::OLEDragOver, Data, Effect, Button, Shift, x, y, State));
}

void pucPanel::UserControl_OLEGiveFeedback(int32_t& Effect, bool& DefaultCursors) {
    QLT_TRAP(33150, "pucPanel", "UserControl_OLEGiveFeedback", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Effect, DefaultCursors));
    QLT(33155, RaiseEvent(&Events::OLEGiveFeedback, Effect, DefaultCursors));
}

void pucPanel::UserControl_OLESetData(Data& Data, int16_t& DataFormat) {
    QLT_TRAP(33160, "pucPanel", "UserControl_OLESetData", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Data, DataFormat));
    QLT(33165, RaiseEvent(&Events::OLESetData, Data, DataFormat));
}

void pucPanel::UserControl_OLEStartDrag(Data& Data, int32_t& AllowedEffects) {
    QLT_TRAP(33170, "pucPanel", "UserControl_OLEStartDrag", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Data, AllowedEffects));
    QLT(33175, RaiseEvent(&Events::OLEStartDrag, Data, AllowedEffects));
}

// Places an item of W x H at one of the nine positions inside the border, the margin and the offsets.
void pucPanel::zGetAlignment(int32_t Alignment, int32_t& X, int32_t& Y, const int32_t& W, const int32_t& H,
                             int32_t OffsetX, int32_t OffsetY, int32_t OffsetXY) {
    // The locals are 16-bit and go to QLT_LOCALS so the trap can dump them.
    int16_t BorderOffset = 0, SW = 0, SH = 0;
    QLT_TRAP(33180, "pucPanel", "zGetAlignment", QLT_LOCALS(BorderOffset, SW, SH), qltDumpMembers(),
             QLT_PARAMS(Alignment, X, Y, W, H, OffsetX, OffsetY, OffsetXY));
    // BorderOffset is the border width plus 2, which keeps the left, top, right and bottom cells
    // clear of the frame.
    QLT(33185,
        BorderOffset = rt::Add16(
            modGDIDrawing::BorderWidthEx(static_cast<modGDIDrawing::BorderStyleConstants>(pBorderStyle)), 2));
    // SH and SW are the scale size less the margin on both sides: a ScaleWidth of 100 with Margin
    // 3 gives SW 94.
    QLT(33190, SH = rt::ToInt16(static_cast<double>(ScaleHeight()) - rt::Mul16(2, pMargin)));
    QLT(33195, SW = rt::ToInt16(static_cast<double>(ScaleWidth()) - rt::Mul16(2, pMargin)));
    // Outside 0 to 8, X and Y keep what the caller passed, and only the offsets and margin are
    // added below.
    if (Alignment >= 0 && Alignment <= 8) {
        // Halves round towards minus infinity (an arithmetic shift).
        QLT(
            33200, switch (Alignment % 3) {
                case 0:
                    X = BorderOffset;
                    break;
                case 1:
                    // The centre column ignores BorderOffset: with SW 94 and W 20 this gives (94 -
                    // 20) >> 1 = 37.
                    X = rt::Sub32(SW, W) >> 1;
                    break;
                default:
                    // Right column: with SW 94, W 20 and a border width of 2 (BorderOffset 4), X =
                    // 94 - 24 = 70.
                    X = rt::Sub32(SW, rt::Add32(W, BorderOffset));
                    break;
            });
        QLT(
            33205, switch (Alignment / 3) {
                case 0:
                    Y = BorderOffset;
                    break;
                case 1:
                    // Rows work like columns, on SH and H: SH 54 and H 13 give (54 - 13) >> 1 =
                    // 20.
                    Y = rt::Sub32(SH, H) >> 1;
                    break;
                default:
                    Y = rt::Sub32(SH, rt::Add32(H, BorderOffset));
                    break;
            });
    }
    // The margin is added back after being taken off both sides, so the right-edge 70 above
    // becomes 73 and the centred 37 becomes 40, before any offsets.
    QLT(33210, X = rt::Add32(rt::Add32(rt::Add32(X, OffsetX), OffsetXY), pMargin));
    QLT(33215, Y = rt::Add32(rt::Add32(rt::Add32(Y, OffsetY), OffsetXY), pMargin));
}

// Fills "%1", "%2", ... from the highest number down and raises with the source "<program>.pucPanel";
// number 0 raises the pending error again with that source.
void pucPanel::zRaiseError(int32_t ErrNumber, std::string Message, const std::vector<rt::Variant>& Args) {
    QLT_NOTRAP(33220, "pucPanel", "zRaiseError");
    // The class name is passed so the raised error's source names pucPanel.
    controls::RaiseControlError("pucPanel", ErrNumber, std::move(Message), Args);
}

void pucPanel::AttachFont(const FontRef& font) {
    // Detaching needs both an old font and a non-zero listener id; the id is reset to 0 either
    // way, meaning no listener.
    if (pFont && pFontListener) pFont->RemoveChangeListener(pFontListener);
    pFontListener = 0;
    pFont = font;
    // The listener captures this, so Terminate and the destructor detach it before the panel goes
    // away.
    if (pFont)
        pFontListener =
            pFont->AddChangeListener([this](const std::string& name) { pFont_FontChanged(name); });
}

void pucPanel::pFont_FontChanged(const std::string& PropertyName) {
    QLT_TRAP(33225, "pucPanel", "pFont_FontChanged", QLT_NONE, qltDumpMembers(), QLT_PARAMS(PropertyName));
    // Any change to a font property is announced as a change of Font itself, and then the panel
    // repaints.
    QLT(33230, PropertyChanged("Font"));
    QLT(33235, Refresh());
}

// ---- the toolkit's notices ----

void pucPanel::UserControl_Click() {
    QLT_TRAP(33240, "pucPanel", "UserControl_Click", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Click and DblClick carry no arguments; the mouse handlers pass Button, Shift, x and y on by
    // reference.
    QLT(33245, RaiseEvent(&Events::Click));
}

void pucPanel::UserControl_DblClick() {
    QLT_TRAP(33250, "pucPanel", "UserControl_DblClick", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(33255, RaiseEvent(&Events::DblClick));
}

void pucPanel::UserControl_Initialize() {
    QLT_TRAP(33260, "pucPanel", "Usercontrol_Initialize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // ioPaint must exist before any repaint, since Refresh tiles, paints pictures and draws the
    // outline through it.
    QLT(33265, ioPaint = rt::New<pcmPainting>());
}

void pucPanel::UserControl_InitProperties() {
    QLT_TRAP(33270, "pucPanel", "UserControl_InitProperties", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Font goes through SetFont, which attaches the change listener and sets the base font; the
    // fields after it are set directly, with no announce or repaint of their own.
    QLT(33275, SetFont(Ambient().Font));
    QLT(33280, pUseMaskColor = true);
    QLT(33285, pMargin = 3);
    QLT(33290, pEnabled = true);
    // Alignment 2 centres the text in its box, caption cell 3 is left middle and picture cell 5 is
    // right middle; these match the defaults in ReadProperties and WriteProperties.
    QLT(33295, pAlignment = 2);
    QLT(33300, pPictureAlignment = 5);
    QLT(33305, pCaptionAlignment = 3);
    QLT(33310, pBorderStyle = 3);
    QLT(33315, pBackColor = SystemColor(0x0F));
    QLT(33320, pForeColor = SystemColor(0x12));
    QLT(33325, pHighlightColor = SystemColor(0x14));
    QLT(33330, pHighlightDkColor = SystemColor(0x16));
    QLT(33335, pShadowColor = SystemColor(0x10));
    QLT(33340, pShadowDkColor = SystemColor(0x15));
    QLT(33345, pBorderColor = SystemColor(0x10));
    QLT(33350, pMaskColor = 0xFF00FF);
}

void pucPanel::UserControl_MouseDown(int16_t& Button, int16_t& Shift, float& x, float& y) {
    QLT_TRAP(33355, "pucPanel", "UserControl_MouseDown", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, x, y));
    QLT(33360, RaiseEvent(&Events::MouseDown, Button, Shift, x, y));
}

void pucPanel::UserControl_MouseMove(int16_t& Button, int16_t& Shift, float& x, float& y) {
    QLT_TRAP(33365, "pucPanel", "UserControl_MouseMove", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, x, y));
    QLT(33370, RaiseEvent(&Events::MouseMove, Button, Shift, x, y));
}

void pucPanel::UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& x, float& y) {
    QLT_TRAP(33375, "pucPanel", "UserControl_MouseUp", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Button, Shift, x, y));
    QLT(33380, RaiseEvent(&Events::MouseUp, Button, Shift, x, y));
}

void pucPanel::UserControl_ReadProperties(forms::PropertyBag& PropBag) {
    QLT_TRAP(33385, "pucPanel", "UserControl_ReadProperties", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((PropBag, UDT_PARAM)));
    // Each default here equals the one WriteProperties passes for the same name, so a value saved
    // as its default comes back unchanged. UseMaskColor goes through its setter, so reading it
    // also announces and repaints.
    QLT(33390, SetUseMaskColor(PropBag.ReadProperty("UseMaskColor", true).AsBoolean()));
    QLT(33395, SetOLEDropModeNumber(PropBag.ReadProperty("OLEDropMode", 0).AsLong()));
    QLT(33400, pCaptionOffsetX = PropBag.ReadProperty("CaptionOffsetX", int16_t(0)).AsInteger());
    QLT(33405, pCaptionOffsetY = PropBag.ReadProperty("CaptionOffsetY", int16_t(0)).AsInteger());
    QLT(33410, pPictureOffsetX = PropBag.ReadProperty("PictureOffsetX", int16_t(0)).AsInteger());
    QLT(33415, pPictureOffsetY = PropBag.ReadProperty("PictureOffsetY", int16_t(0)).AsInteger());
    QLT(33420, pMargin = PropBag.ReadProperty("Margin", int16_t(3)).AsInteger());
    QLT(33425, pEnabled = PropBag.ReadProperty("Enabled", true).AsBoolean());
    QLT(33430, pWordWrap = PropBag.ReadProperty("WordWrap", false).AsBoolean());
    QLT(33435, pAlignment = PropBag.ReadProperty("Alignment", 2).AsLong());
    QLT(33440, pCaption = PropBag.ReadProperty("Caption", "").AsString());
    // The caption is read straight into the field, bypassing SetCaption, so the accessible name is
    // set here by hand.
    SetAccessible(forms::AccessibleRole::Panel, pCaption);
    QLT(33445, pPicture = PictureRef::From(PropBag.ReadProperty("Picture", nullptr)));
    QLT(33450, pTilePicture = PictureRef::From(PropBag.ReadProperty("TilePicture", nullptr)));
    QLT(33455, pPictureAlignment = PropBag.ReadProperty("PictureAlignment", 5).AsLong());
    QLT(33460, pCaptionAlignment = PropBag.ReadProperty("CaptionAlignment", 3).AsLong());
    QLT(33465, pBorderStyle = PropBag.ReadProperty("BorderStyle", 3).AsLong());
    QLT(33470, pBorderColor = PropBag.ReadProperty("BorderColor", SystemColor(0x10)).AsLong());
    QLT(33475, pBackColor = PropBag.ReadProperty("BackColor", SystemColor(0x0F)).AsLong());
    QLT(33480, pForeColor = PropBag.ReadProperty("ForeColor", SystemColor(0x12)).AsLong());
    QLT(33485, pHighlightColor = PropBag.ReadProperty("HighlightColor", SystemColor(0x14)).AsLong());
    QLT(33490, pHighlightDkColor = PropBag.ReadProperty("HighlightDkColor", SystemColor(0x16)).AsLong());
    QLT(33495, pShadowColor = PropBag.ReadProperty("ShadowColor", SystemColor(0x10)).AsLong());
    QLT(33500, pShadowDkColor = PropBag.ReadProperty("ShadowDkColor", SystemColor(0x15)).AsLong());
    QLT(33505, pMaskColor = PropBag.ReadProperty("MaskColor", 0xFF00FF).AsLong());
    QLT(33510, SetMousePointerNumber(PropBag.ReadProperty("MousePointer", 0).AsLong()));
    QLT(33515, UserControl::SetMouseIcon(PictureRef::From(PropBag.ReadProperty("MouseIcon", nullptr))));
    // The saved font, or the ambient one when none was saved, is attached with its listener and
    // then given to the base control so caption measuring uses it.
    QLT(33520, AttachFont(FontRef::From(PropBag.ReadProperty("Font", Ambient().Font.ToVariant()))));
    QLT(33525, UserControl::SetFont(pFont));
    // As in SetEnabled, the window itself is enabled or disabled only at run time.
    QLT(33530, if (Runs()) UserControl::SetEnabled(pEnabled));
    // Resize runs last, after every field is loaded, so its repaint and its Resize event see the
    // values just read.
    QLT(33535, UserControl_Resize());
}

// Repaints, then tells the container the inner area (read in this order, after the repaint).
void pucPanel::UserControl_Resize() {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    QLT_TRAP(33540, "pucPanel", "UserControl_Resize", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(33545, Refresh());
    // Handlers get twips: a 200 by 120 surface with a border width of 2 at 15 twips per pixel
    // reports 30, 30, 2940 and 1740.
    QLT(33550, {
        Left = ClientLeft();
        Top = ClientTop();
        Width = ClientWidth();
        Height = ClientHeight();
        RaiseEvent(&Events::Resize, Left, Top, Width, Height);
    });
}

void pucPanel::UserControl_Show() {
    QLT_TRAP(33555, "pucPanel", "UserControl_Show", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Showing reuses the Resize path, so the container gets a Resize event each time the panel
    // shows.
    QLT(33560, UserControl_Resize());
}

void pucPanel::UserControl_Terminate() {
    QLT_TRAP(33565, "pucPanel", "Usercontrol_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Releases the helper and both pictures, then detaches the font listener through AttachFont.
    QLT(33570, ioPaint = nullptr);
    QLT(33575, pPicture = nullptr);
    QLT(33580, pTilePicture = nullptr);
    QLT(33585, AttachFont(nullptr));
}

void pucPanel::UserControl_WriteProperties(forms::PropertyBag& PropBag) {
    QLT_TRAP(33590, "pucPanel", "UserControl_WriteProperties", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((PropBag, UDT_PARAM)));
    // Each property is written with the same default ReadProperties uses; OLEDropMode,
    // MousePointer and MouseIcon are read from the base control, which holds them.
    QLT(33595, PropBag.WriteProperty("UseMaskColor", pUseMaskColor, true));
    QLT(33600, PropBag.WriteProperty("OLEDropMode", OLEDropMode(), 0));
    QLT(33605, PropBag.WriteProperty("CaptionOffsetX", pCaptionOffsetX, 0));
    QLT(33610, PropBag.WriteProperty("CaptionOffsetY", pCaptionOffsetY, 0));
    QLT(33615, PropBag.WriteProperty("PictureOffsetX", pPictureOffsetX, 0));
    QLT(33620, PropBag.WriteProperty("PictureOffsetY", pPictureOffsetY, 0));
    QLT(33625, PropBag.WriteProperty("Margin", pMargin, 3));
    QLT(33630, PropBag.WriteProperty("Enabled", pEnabled, true));
    QLT(33635, PropBag.WriteProperty("WordWrap", pWordWrap, false));
    QLT(33640, PropBag.WriteProperty("Alignment", pAlignment, 2));
    QLT(33645, PropBag.WriteProperty("Caption", pCaption, ""));
    QLT(33650, PropBag.WriteProperty("Picture", pPicture.ToVariant(), nullptr));
    QLT(33655, PropBag.WriteProperty("TilePicture", pTilePicture.ToVariant(), nullptr));
    QLT(33660, PropBag.WriteProperty("PictureAlignment", pPictureAlignment, 5));
    QLT(33665, PropBag.WriteProperty("CaptionAlignment", pCaptionAlignment, 3));
    QLT(33670, PropBag.WriteProperty("BorderStyle", pBorderStyle, 3));
    QLT(33675, PropBag.WriteProperty("BorderColor", pBorderColor, SystemColor(0x10)));
    QLT(33680, PropBag.WriteProperty("BackColor", pBackColor, SystemColor(0x0F)));
    QLT(33685, PropBag.WriteProperty("ForeColor", pForeColor, SystemColor(0x12)));
    QLT(33690, PropBag.WriteProperty("HighlightColor", pHighlightColor, SystemColor(0x14)));
    QLT(33695, PropBag.WriteProperty("HighlightDkColor", pHighlightDkColor, SystemColor(0x16)));
    QLT(33700, PropBag.WriteProperty("ShadowColor", pShadowColor, SystemColor(0x10)));
    QLT(33705, PropBag.WriteProperty("ShadowDkColor", pShadowDkColor, SystemColor(0x15)));
    QLT(33710, PropBag.WriteProperty("MaskColor", pMaskColor, 0xFF00FF));
    // The font's default is the ambient font, as in ReadProperties.
    QLT(33715, PropBag.WriteProperty("Font", pFont.ToVariant(), Ambient().Font.ToVariant()));
    QLT(33720, PropBag.WriteProperty("MousePointer", UserControl::MousePointer(), 0));
    QLT(33725, PropBag.WriteProperty("MouseIcon", UserControl::MouseIcon().ToVariant(), nullptr));
}

std::string pucPanel::qltDumpMembers() const {
    QLT_NOTRAP(33730, "pucPanel", "qltDumpMembers");
    // Lists the fields for the trap's reports; the colour fields appear as the EXTERNAL_UDT text
    // rather than as numbers.
    return QLT_MEMBERS(
        pFont, pCaption, pPicture, pTilePicture, pMargin, pCaptionOffsetX, pCaptionOffsetY, pPictureOffsetX,
        pPictureOffsetY, pWordWrap, pEnabled, pUseMaskColor, pBorderStyle, pCaptionAlignment,
        pPictureAlignment, pAlignment, (pBackColor, EXTERNAL_UDT), (pForeColor, EXTERNAL_UDT),
        (pHighlightColor, EXTERNAL_UDT), (pHighlightDkColor, EXTERNAL_UDT), (pShadowColor, EXTERNAL_UDT),
        (pShadowDkColor, EXTERNAL_UDT), (pBorderColor, EXTERNAL_UDT), (pMaskColor, EXTERNAL_UDT), ioPaint);
}

pucPanel::~pucPanel() {
    // Detaching here removes the font's listener, whose lambda holds this, and also covers a panel
    // destroyed without Terminate.
    AttachFont(nullptr);
}

// ---- type information ----

const rt::ClassInfo& pucPanel::GetClass() const {
    using P = pucPanel;
    // The shared description for the four client-area properties; it is built on each call, but
    // only the first call's copy goes into the static info.
    const std::string client =
        "Return the coordinates of the internal area (display area) of the Panel control. Read-only at run "
        "time; "
        "not available at design time.";
    // Built once, on the first call, as a function-local static. A get and its put share one
    // dispatch id; the object properties Picture, TilePicture, MouseIcon and Font use propputref,
    // and About uses kDispidAboutBox.
    static const rt::ClassInfo info(
        "pucPanel",
        {
            rt::described(rt::method("ForceResize", 0x60030000, &P::ForceResize),
                          "Forces an objects Resize event to be raised and related code actions to occur"),
            rt::propget("UseMaskColor", 0x68030001, &P::UseMaskColor),
            rt::propput("UseMaskColor", 0x68030001, &P::SetUseMaskColor, {"UseMaskColor"}),
            rt::described(rt::method("OLEDrag", 0x60030002, &P::OLEDrag),
                          "Causes a component to initiate an OLE drag/drop operation."),
            rt::described(rt::propget("OLEDropMode", 0x68030003, &P::OLEDropMode),
                          "Returns or sets how a target component handles drop operations.  "),
            rt::described(rt::propput("OLEDropMode", 0x68030003, &P::SetOLEDropMode, {"OLEDropMode"}),
                          "Returns or sets how a target component handles drop operations.  "),
            rt::propget("Version", 0x68030004, &P::Version),
            rt::propput("Version", 0x68030004, &P::SetVersion, {"Version"}),
            rt::propget("PictureOffsetX", 0x68030005, &P::PictureOffsetX),
            rt::propput("PictureOffsetX", 0x68030005, &P::SetPictureOffsetX, {"PictureOffsetX"}),
            rt::propget("PictureOffsetY", 0x68030006, &P::PictureOffsetY),
            rt::propput("PictureOffsetY", 0x68030006, &P::SetPictureOffsetY, {"PictureOffsetY"}),
            rt::propget("CaptionOffsetX", 0x68030007, &P::CaptionOffsetX),
            rt::propput("CaptionOffsetX", 0x68030007, &P::SetCaptionOffsetX, {"CaptionOffsetX"}),
            rt::propget("CaptionOffsetY", 0x68030008, &P::CaptionOffsetY),
            rt::propput("CaptionOffsetY", 0x68030008, &P::SetCaptionOffsetY, {"CaptionOffsetY"}),
            rt::propget("Margin", 0x68030009, &P::Margin),
            rt::propput("Margin", 0x68030009, &P::SetMargin, {"Margin"}),
            rt::described(rt::method("About", kDispidAboutBox, &P::About),
                          "Displays version, copyright and contact information."),
            rt::propget("Enabled", 0x6803000A, &P::Enabled),
            rt::propput("Enabled", 0x6803000A, &P::SetEnabled, {"Enabled"}),
            rt::propget("WordWrap", 0x6803000B, &P::WordWrap),
            rt::propput("WordWrap", 0x6803000B, &P::SetWordWrap, {"WordWrap"}),
            rt::propget("Alignment", 0x6803000C, &P::Alignment),
            rt::propput("Alignment", 0x6803000C, &P::SetAlignment, {"Alignment"}),
            rt::propget("MaskColor", 0x6803000D, &P::MaskColor),
            rt::propput("MaskColor", 0x6803000D, &P::SetMaskColor, {"MaskColor"}),
            rt::propget("Caption", 0x6803000E, &P::Caption),
            rt::propput("Caption", 0x6803000E, &P::SetCaption, {"Caption"}),
            rt::propget("hWnd", 0x6803000F, &P::hWnd),
            rt::propget("hDC", 0x68030010, &P::hDC),
            rt::propget("Picture", 0x68030011, &P::Picture),
            rt::propputref("Picture", 0x68030011, &P::SetPicture, {"Picture"}),
            rt::propget("TilePicture", 0x68030012, &P::TilePicture),
            rt::propputref("TilePicture", 0x68030012, &P::SetTilePicture, {"TilePicture"}),
            rt::propget("CaptionAlignment", 0x68030013, &P::CaptionAlignment),
            rt::propput("CaptionAlignment", 0x68030013, &P::SetCaptionAlignment, {"CaptionAlignment"}),
            rt::propget("PictureAlignment", 0x68030014, &P::PictureAlignment),
            rt::propput("PictureAlignment", 0x68030014, &P::SetPictureAlignment, {"PictureAlignment"}),
            rt::described(rt::propget("ClientLeft", 0x68030015, &P::ClientLeft), client),
            rt::described(rt::propget("ClientTop", 0x68030016, &P::ClientTop), client),
            rt::described(rt::propget("ClientWidth", 0x68030017, &P::ClientWidth), client),
            rt::described(rt::propget("ClientHeight", 0x68030018, &P::ClientHeight), client),
            rt::propget("BorderStyle", 0x68030019, &P::BorderStyle),
            rt::propput("BorderStyle", 0x68030019, &P::SetBorderStyle, {"BorderStyle"}),
            rt::described(rt::method("Refresh", 0x6003001A, &P::Refresh),
                          "Forces a complete repaint of a form or control."),
            rt::propget("BorderColor", 0x6803001B, &P::BorderColor),
            rt::propput("BorderColor", 0x6803001B, &P::SetBorderColor, {"BorderColor"}),
            rt::propget("MousePointer", 0x6803001C, &P::MousePointer),
            rt::propput("MousePointer", 0x6803001C, &P::SetMousePointer, {"MousePointer"}),
            rt::propget("MouseIcon", 0x6803001D, &P::MouseIcon),
            rt::propputref("MouseIcon", 0x6803001D, &P::SetMouseIcon, {"MouseIcon"}),
            rt::propget("Font", 0x6803001E, &P::Font),
            rt::propputref("Font", 0x6803001E, &P::SetFont, {"Font"}),
            rt::propget("BackColor", 0x6803001F, &P::BackColor),
            rt::propput("BackColor", 0x6803001F, &P::SetBackColor, {"BackColor"}),
            rt::propget("HighlightColor", 0x68030020, &P::HighlightColor),
            rt::propput("HighlightColor", 0x68030020, &P::SetHighlightColor, {"HighlightColor"}),
            rt::propget("HighlightDkColor", 0x68030021, &P::HighlightDkColor),
            rt::propput("HighlightDkColor", 0x68030021, &P::SetHighlightDkColor, {"HighlightDkColor"}),
            rt::propget("ShadowColor", 0x68030022, &P::ShadowColor),
            rt::propput("ShadowColor", 0x68030022, &P::SetShadowColor, {"ShadowColor"}),
            rt::propget("ShadowDkColor", 0x68030023, &P::ShadowDkColor),
            rt::propput("ShadowDkColor", 0x68030023, &P::SetShadowDkColor, {"ShadowDkColor"}),
            rt::propget("ForeColor", 0x68030024, &P::ForeColor),
            rt::propput("ForeColor", 0x68030024, &P::SetForeColor, {"ForeColor"}),
        });
    return info;
}

const std::vector<forms::EventInfo>& pucPanel::EventInfos() const {
    // One description shared by MouseDown and MouseUp.
    static const std::string upDown =
        "Occurs when the user presses (MouseDown) or releases (MouseUp) a mouse button";
    // Event numbers run from 1 to 12 in list order; Resize carries the four client-area values in
    // twips, as UserControl_Resize raises them.
    static const std::vector<forms::EventInfo> events = {
        {"Click", 1, {}, "Occurs when the user presses and then releases a mouse button over a control"},
        {"DblClick",
         2,
         {},
         "Occurs when the user presses and releases a mouse button and then presses and releases it again "
         "over a "
         "control"},
        {"MouseDown", 3, {"Button", "Shift", "x", "y"}, upDown},
        {"MouseMove", 4, {"Button", "Shift", "x", "y"}, "Occurs when the user moves the mouse."},
        {"MouseUp", 5, {"Button", "Shift", "x", "y"}, upDown},
        {"Resize",
         6,
         {"ClientLeft", "ClientTop", "ClientWidth", "ClientHeight"},
         "Occurs when the control is resized, allowing to to resize any hosted controls."},
        {"OLECompleteDrag",
         7,
         {"Effect"},
         "Occurs when a source component is dropped onto a target component, informing the source component "
         "that a "
         "drag action was either performed or canceled."},
        {"OLEDragDrop",
         8,
         {"Data", "Effect", "Button", "Shift", "x", "y"},
         "Occurs when a source component is dropped onto a target component  when the source component "
         "determines "
         "that a drop can occur."},
        {"OLEDragOver",
         9,
         {"Data", "Effect", "Button", "Shift", "x", "y", "State"},
         "Occurs when one component is dragged over another."},
        {"OLEGiveFeedback",
         10,
         {"Effect", "DefaultCursors"},
         "Occurs after every OLEDragOver event. OLEGiveFeedback allows the source component to provide "
         "visual "
         "feedback to the user, such as changing the mouse cursor to indicate what will happen if the user "
         "drops "
         "the object, or provide visual feedback on the selection (in the source component) to indicate what "
         "will "
         "happen."},
        {"OLESetData",
         11,
         {"Data", "DataFormat"},
         "Occurs on an source component when a target component performs the GetData method on the "
         "source\u2019s "
         "DataObject object, but the data for the specified format has not yet been loaded."},
        {"OLEStartDrag",
         12,
         {"Data", "AllowedEffects"},
         "Occurs when a component's OLEDrag method is performed, or when a component initiates an OLE "
         "drag/drop "
         "operation when the OLEDragMode property is set to Automatic.This event specifies the data formats "
         "and "
         "drop effects that the source component supports. It can also be used to insert data into the "
         "DataObject "
         "object."},
    };
    return events;
}
