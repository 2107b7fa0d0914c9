/*
 * Paints control borders, frames, boxes, lines and text into a device context given as its 32-bit
 * number, turning the number back into a handle at each platform call. DrawFrameEx either draws
 * styles 7 to 14 itself from lines and boxes or maps styles 0 to 6 to a frame kind for DrawFrame.
 * DrawFrame builds rings from Draw3DBox and outlines from DrawBox. Fills go through DrawSolidBox,
 * and TranslateColor turns OLE colours into RGB throughout. The pen and brush routines create
 * their own object, select it where needed, draw, reselect what it displaced and delete it. The
 * colour -1 means no fill, no outline or a null pen, and in DrawLine it means the current text
 * colour.
 */
#include "controls/modGDIDrawing.h"

#include <olectl.h>
#include <rt/Int.h>

#include "errortrap/Trap.h"

using controls::HandleValue;
using controls::SystemColor;
using controls::ToHandle;
using rt::Add32;
using rt::Sub32;

namespace modGDIDrawing {

namespace {

// Every colour parameter is the platform's colour type, which the error context does not render.
#define UDT_PARAM "{Can't dump UDT parameters}"

// A pen of colour -1 paints nothing; lines drawn with it still move the current position. (Styles 13 and
// 14 reach Draw3DBox with the colour -1 whenever the back colour is -1, as the panel always passes it.)
int32_t MakePen(int32_t Style, int32_t Width, int32_t Color) {
    // TranslateColor passes -1 through unchanged, so a caller's "no colour" still arrives here as
    // -1. The null pen lets the select, draw and delete sequence run the same way as it does for a
    // real colour.
    if (Color == -1) return HandleValue(CreatePen(PS_NULL, Width, 0));
    return HandleValue(CreatePen(Style, Width, static_cast<COLORREF>(Color)));
}

// The handle is rebuilt from the stored number on every call; no handle is kept between calls.
HDC DC(int32_t hDC) {
    return ToHandle<HDC>(hDC);
}

}  // namespace

int16_t BorderWidthEx(BorderStyleConstants BorderStyle) {
    int16_t Result = 0;
    QLT_TRAP(31000, "modGDIDrawing", "BorderWidthEx", QLT_NONE, QLT_NONE, QLT_PARAMS(BorderStyle));
    QLT(
        31005, switch (BorderStyle) {
            case 1:
            case 3:
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
            case 13:
            case 14:
                Result = 2;
                break;
            case 2:
            case 4:
            case 5:
            case 6:
                Result = 1;
                break;
            case 12:
                Result = 3;
                break;
            default:
                Result = 0;
        });
    return Result;
}

void DrawFrameEx(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                 BorderStyleConstants Style, OleColor BackColor, OleColor HighlightColor,
                 OleColor HighlightDkColor, OleColor ShadowColor, OleColor ShadowDkColor,
                 OleColor BorderColor, bool LightHeavy) {
    FrameKindConstants NewStyle = fkNone;
    bool Inset = false;
    QLT_TRAP(31010, "modGDIDrawing", "DrawFrameEx", QLT_LOCALS(NewStyle, Inset), QLT_NONE,
             QLT_PARAMS(hDC, Left, Top, Width, Height, Style, (BackColor, UDT_PARAM),
                        (HighlightColor, UDT_PARAM), (HighlightDkColor, UDT_PARAM), (ShadowColor, UDT_PARAM),
                        (ShadowDkColor, UDT_PARAM), (BorderColor, UDT_PARAM), LightHeavy));
    // Styles 7 to 14 are painted here directly and return early. Styles 0 to 6 fall through to a
    // frame kind for DrawFrame. Style 6 has no case in the second switch either, so it reaches
    // DrawFrame as fkNone and only the back colour is filled.
    if (Style > 6) {
        QLT(31015, if (BackColor != -1) DrawSolidBox(hDC, Left, Top, Width, Height, BackColor, gdiFillSolid));
        switch (Style) {
            // The highlight outline sits one pixel down and right, then the shadow outline goes at
            // the origin. Each box is one pixel smaller than the area. With Left 0 and Width 10
            // the light box covers x 1-9 and the dark one x 0-8, and the dark one wins where they
            // overlap.
            case gdiEtched:
                QLT(31020, DrawBox(hDC, Add32(Left, 1), Add32(Top, 1), Sub32(Width, 1), Sub32(Height, 1),
                                   HighlightColor, -1, 1, gdiDrawSolid));
                QLT(31025, DrawBox(hDC, Left, Top, Sub32(Width, 1), Sub32(Height, 1), ShadowColor, -1, 1,
                                   gdiDrawSolid));
                break;
            case gdiTopLines:
                // A Y2 of -1 makes DrawLine horizontal, and its end point is not painted, so the
                // line stops at Left + Width - 1. The dark line goes on the top row and the light
                // one just under it.
                QLT(31030, DrawLine(hDC, Left, Top, Add32(Left, Width), -1, ShadowColor, 1, gdiDrawSolid));
                QLT(31035, DrawLine(hDC, Left, Add32(Top, 1), Add32(Left, Width), -1, HighlightColor, 1,
                                    gdiDrawSolid));
                break;
            case gdiBottomLines:
                // These are the last two rows of the area. With Top 10 and Height 20 the dark line
                // goes on y 28 and the light one on y 29.
                QLT(31040, DrawLine(hDC, Left, Sub32(Add32(Top, Height), 2), Add32(Left, Width), -1,
                                    ShadowColor, 1, gdiDrawSolid));
                QLT(31045, DrawLine(hDC, Left, Sub32(Add32(Top, Height), 1), Add32(Left, Width), -1,
                                    HighlightColor, 1, gdiDrawSolid));
                break;
            case gdiLeftLines:
                // An X2 of -1 makes DrawLine vertical: dark on the first column, light on the
                // second.
                QLT(31050, DrawLine(hDC, Left, Top, -1, Add32(Top, Height), ShadowColor, 1, gdiDrawSolid));
                QLT(31055, DrawLine(hDC, Add32(Left, 1), Top, -1, Add32(Top, Height), HighlightColor, 1,
                                    gdiDrawSolid));
                break;
            case gdiRightLines:
                // The right edge reverses the order: light on the last column (Left + Width - 1),
                // dark one column in.
                QLT(31060, DrawLine(hDC, Sub32(Add32(Left, Width), 1), Top, -1, Add32(Top, Height),
                                    HighlightColor, 1, gdiDrawSolid));
                QLT(31065, DrawLine(hDC, Sub32(Add32(Left, Width), 2), Top, -1, Add32(Top, Height),
                                    ShadowColor, 1, gdiDrawSolid));
                break;
            case gdiRoundRect:
                // The corner size 8 is passed as both the width and the height of the corner
                // ellipses.
                QLT(31070, DrawRoundRect(hDC, Left, Top, Width, Height, BorderColor, 8));
                break;
            case gdiFramedRaised:
                // The colours are rearranged for DrawFrame's thick kind. The outer ring gets
                // ShadowColor on top and left and HighlightColor on bottom and right; the inner
                // ring gets BackColor and ShadowColor. DrawFrame fills the area with BackColor
                // again before drawing.
                QLT(31075, DrawFrame(hDC, Left, Top, Width, Height, fkThick, false, BackColor, ShadowColor,
                                     BackColor, ShadowColor, HighlightColor, BorderColor, LightHeavy));
                break;
            case gdiFramedInset:
                // This recurses with style 1 and back colour -1, so the area filled at the start
                // is not filled again. BackColor fills the highlight and shadow-dark slots before
                // DrawFrame's inset swap. Without LightHeavy, the outer ring comes out ShadowColor
                // over HighlightColor and the inner ring is BackColor on all sides.
                QLT(31080, DrawFrameEx(hDC, Left, Top, Width, Height, gdiThickInset, -1, BackColor,
                                       HighlightColor, ShadowColor, BackColor, BorderColor, LightHeavy));
                break;
            default:
                break;
        }
        return;
    }
    QLT(
        31085, switch (Style) {
            case gdiThickInset:
                NewStyle = fkThick;
                Inset = true;
                break;
            case gdiThinInset:
                NewStyle = fkThin;
                Inset = true;
                break;
            case gdiThickRaised:
                NewStyle = fkThick;
                break;
            case gdiThinRaised:
                NewStyle = fkThin;
                break;
            case gdiSingle:
                NewStyle = fkSingle;
                break;
            // Style 6, style 0 and unknown values reach DrawFrame as fkNone, which draws no lines
            // after the fill.
            default:
                NewStyle = fkNone;
                Inset = false;
        });
    QLT(31090, DrawFrame(hDC, Left, Top, Width, Height, NewStyle, Inset, BackColor, HighlightColor,
                         HighlightDkColor, ShadowColor, ShadowDkColor, BorderColor, LightHeavy));
}

void DrawFrame(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
               FrameKindConstants Style, bool Inset, OleColor BackColor, OleColor HighlightColor,
               OleColor HighlightDkColor, OleColor ShadowColor, OleColor ShadowDkColor, OleColor BorderColor,
               bool LightHeavy) {
    OleColor TempCol = 0;
    QLT_TRAP(31095, "modGDIDrawing", "DrawFrame", QLT_LOCALS((TempCol, "{Cannot dump external UDTs}")),
             QLT_NONE,
             QLT_PARAMS(hDC, Left, Top, Width, Height, Style, Inset, (BackColor, UDT_PARAM),
                        (HighlightColor, UDT_PARAM), (HighlightDkColor, UDT_PARAM), (ShadowColor, UDT_PARAM),
                        (ShadowDkColor, UDT_PARAM), (BorderColor, UDT_PARAM), LightHeavy));
    // Inset swaps light for dark. Given inputs h, hd, s and sd, this yields H=s, HD=sd, S=h and
    // SD=hd. A thick frame with LightHeavy then swaps S and SD, so the outer ring's bottom and
    // right take h and the inner ring's take hd.
    if (Inset) {
        QLT(31100, TempCol = HighlightColor);
        QLT(31105, HighlightColor = ShadowColor);
        QLT(31110, ShadowColor = TempCol);
        QLT(31115, TempCol = HighlightDkColor);
        QLT(31120, HighlightDkColor = ShadowDkColor);
        QLT(31125, ShadowDkColor = TempCol);
        if (Style == fkThick && LightHeavy) {
            QLT(31130, TempCol = ShadowColor);
            QLT(31135, ShadowColor = ShadowDkColor);
            QLT(31140, ShadowDkColor = TempCol);
        }
    }
    // The fill comes before the lines so the rings paint over it.
    QLT(31145, if (BackColor != -1)
                   DrawSolidBox(hDC, Left, Top, Width, Height, TranslateColor(BackColor, 0), gdiFillSolid));
    switch (Style) {
        case fkThick:
            // The outer ring takes the area's edge pixels and the inner ring sits one pixel in on
            // each side. With Left 0 and Width 10, the outer ring covers x 0 and 9 and the inner
            // ring x 1 and 8.
            QLT(31150, Draw3DBox(hDC, Left, Top, Width, Height, HighlightColor, ShadowDkColor, -1));
            QLT(31155, Draw3DBox(hDC, Add32(Left, 1), Add32(Top, 1), Sub32(Width, 2), Sub32(Height, 2),
                                 HighlightDkColor, ShadowColor, -1));
            break;
        case fkThin:
            QLT(31160, Draw3DBox(hDC, Left, Top, Width, Height, HighlightColor, ShadowColor, -1));
            break;
        case fkSingle:
            // A fill colour of -1 skips DrawBox's own fill, since the area was already filled
            // above.
            QLT(31165, DrawBox(hDC, Left, Top, Width, Height, BorderColor, -1, 1, gdiDrawSolid));
            break;
        case fkEtched:
            QLT(31170, DrawBox(hDC, Add32(Left, 1), Add32(Top, 1), Sub32(Width, 1), Sub32(Height, 1),
                               HighlightColor, -1, 1, gdiDrawSolid));
            QLT(31175,
                DrawBox(hDC, Left, Top, Sub32(Width, 1), Sub32(Height, 1), ShadowColor, -1, 1, gdiDrawSolid));
            break;
        default:
            break;
    }
}

void Draw3DBox(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height, OleColor HighlightColor,
               OleColor ShadowColor, OleColor BackColor) {
    int32_t hPen = 0;
    int32_t hPenOld = 0;
    POINT PT{};
    QLT_TRAP(31180, "modGDIDrawing", "Draw3DBox", QLT_LOCALS(hPen, hPenOld, PT), QLT_NONE,
             QLT_PARAMS(hDC, Left, Top, Width, Height, (HighlightColor, UDT_PARAM), (ShadowColor, UDT_PARAM),
                        (BackColor, UDT_PARAM)));
    QLT(31185, if (BackColor != -1) DrawSolidBox(hDC, Left, Top, Width, Height, BackColor, gdiFillSolid));
    // MakePen gives a null pen for -1, so a missing highlight still runs the moves that set the
    // current position for the shadow pass.
    QLT(31190, hPen = MakePen(PS_SOLID, 1, TranslateColor(HighlightColor, 0)));
    if (hPen != 0) {
        QLT(31195, hPenOld = HandleValue(SelectObject(DC(hDC), ToHandle<HPEN>(hPen))));
        // The highlight pass starts at the top-right corner, goes left along the top and then down
        // the left side; LineTo leaves out each end point. With Left 0, Top 0, Width 4 and Height
        // 3, it paints (3,0), (2,0), (1,0), then (0,0) and (0,1), and leaves the current position
        // at (0,2).
        QLT(31200, MoveToEx(DC(hDC), Sub32(Add32(Left, Width), 1), Top, &PT));
        QLT(31205, LineTo(DC(hDC), Left, Top));
        QLT(31210, LineTo(DC(hDC), Left, Sub32(Add32(Top, Height), 1)));
        // The previous pen is reselected before the new one is deleted, because a pen that is
        // still selected is not to be deleted.
        QLT(31215, SelectObject(DC(hDC), ToHandle<HPEN>(hPenOld)));
        QLT(31220, DeleteObject(ToHandle<HPEN>(hPen)));
    }
    QLT(31225, hPen = MakePen(PS_SOLID, 1, TranslateColor(ShadowColor, 0)));
    QLT(31230, if (hPen == 0) return );
    QLT(31235, hPenOld = HandleValue(SelectObject(DC(hDC), ToHandle<HPEN>(hPen))));
    // The shadow pass has no MoveToEx; it continues from the bottom-left point where the highlight
    // pass ended. In the 4 x 3 example it paints (0,2), (1,2), (2,2), then (3,2), (3,1) and (3,0),
    // so the top-right corner ends up dark.
    QLT(31240, LineTo(DC(hDC), Sub32(Add32(Left, Width), 1), Sub32(Add32(Top, Height), 1)));
    QLT(31245, LineTo(DC(hDC), Sub32(Add32(Left, Width), 1), Sub32(Top, 1)));
    QLT(31250, SelectObject(DC(hDC), ToHandle<HPEN>(hPenOld)));
    QLT(31255, DeleteObject(ToHandle<HPEN>(hPen)));
}

void DrawRoundRect(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                   OleColor BorderColor, int32_t CornerSize) {
    int32_t hPen = 0;
    int32_t hPenOld = 0;
    QLT_TRAP(31260, "modGDIDrawing", "DrawRoundRect", QLT_LOCALS(hPen, hPenOld), QLT_NONE,
             QLT_PARAMS(hDC, Left, Top, Width, Height, (BorderColor, UDT_PARAM), CornerSize));
    QLT(31265, hPen = MakePen(PS_SOLID, 1, TranslateColor(BorderColor, 0)));
    QLT(31270, if (hPen == 0) return );
    QLT(31275, hPenOld = HandleValue(SelectObject(DC(hDC), ToHandle<HPEN>(hPen))));
    // RoundRect takes right and bottom coordinates, so Width and Height are added to the corner.
    QLT(31280, RoundRect(DC(hDC), Left, Top, Add32(Left, Width), Add32(Top, Height), CornerSize, CornerSize));
    QLT(31285, SelectObject(DC(hDC), ToHandle<HPEN>(hPenOld)));
    QLT(31290, DeleteObject(ToHandle<HPEN>(hPen)));
}

RECT PaintText(int32_t hDC, std::string Text, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
               const int32_t& Flags, OleColor ForeColor, bool Enabled, OleColor DisabledHighlightColor,
               OleColor DisabledShadowColor, AppearanceConstants Appearance) {
    RECT R{};
    DRAWTEXTPARAMS DT{};
    QLT_TRAP(31295, "modGDIDrawing", "PaintText", QLT_LOCALS(R, DT), QLT_NONE,
             QLT_PARAMS(hDC, Text, Left, Top, Width, Height, Flags, (ForeColor, UDT_PARAM), Enabled,
                        (DisabledHighlightColor, UDT_PARAM), (DisabledShadowColor, UDT_PARAM), Appearance));
    // Empty text paints nothing, sets no colour and returns an all-zero rectangle.
    QLT(31300, if (Text.empty()) return RECT{});
    // The platform reads the text up to its first NUL.
    QLT(31305, if (Text.back() != '\0') Text.push_back('\0'));
    // 20 is the byte size of DRAWTEXTPARAMS, which has five 32-bit fields; the tab length and both
    // margins are set to zero.
    QLT(31310, DT.cbSize = 20);
    QLT(31315, DT.iTabLength = 0);
    QLT(31320, DT.iLeftMargin = 0);
    QLT(31325, DT.iRightMargin = 0);
    QLT(31330, ForeColor = TranslateColor(ForeColor, 0));
    QLT(31335, if (ForeColor != -1) SetTextColor(DC(hDC), static_cast<COLORREF>(ForeColor)));
    // Flat, disabled text replaces the fore colour just set with the shadow colour, and is then
    // drawn once like enabled text.
    QLT(31340, if (Appearance == gdiFlat && !Enabled)
                   SetTextColor(DC(hDC), static_cast<COLORREF>(TranslateColor(DisabledShadowColor, 0))));
    QLT(31345, SetRect(&R, Left, Top, Add32(Left, Width), Add32(Top, Height)));
    if (Enabled || Appearance == gdiFlat) {
        // A length of -1 makes the platform read up to the NUL ensured above.
        QLT(31350, DrawTextExA(DC(hDC), Text.data(), -1, &R, static_cast<UINT>(Flags), &DT));
        return R;
    }
    // Disabled 3D text is embossed by two enabled 3D calls: the highlight copy one pixel down and
    // right, then the shadow copy on top at the place itself. Both get the already terminated
    // text, so no second NUL is added, and their rectangles are not used.
    QLT(31355,
        PaintText(hDC, Text, Add32(Left, 1), Add32(Top, 1), Width, Height, Flags, DisabledHighlightColor,
                  true, SystemColor(COLOR_3DHIGHLIGHT), SystemColor(COLOR_3DSHADOW), gdi3D));
    QLT(31360, PaintText(hDC, Text, Left, Top, Width, Height, Flags, DisabledShadowColor, true,
                         SystemColor(COLOR_3DHIGHLIGHT), SystemColor(COLOR_3DSHADOW), gdi3D));
    return RECT{};
}

rt::ObjPtr<platform::gdi::StdFont> CloneFont(const rt::ObjPtr<platform::gdi::StdFont>& SourceFont) {
    rt::ObjPtr<platform::gdi::StdFont> Result;
    QLT_TRAP(31365, "modGDIDrawing", "CloneFont", QLT_NONE, QLT_NONE, QLT_PARAMS((SourceFont, UDT_PARAM)));
    // One statement, as the copy through a missing font object fails where it is asked for.
    QLT(31370, if (!SourceFont) rt::Raise(rt::errObjectVariableNotSet); Result = SourceFont->Clone());
    return Result;
}

int32_t DrawSolidBox(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                     OleColor FillColor, FillStyleConstants FillStyle) {
    int32_t hBrush = 0;
    RECT R{};
    int32_t Result = 0;
    QLT_TRAP(31380, "modGDIDrawing", "DrawSolidBox", QLT_LOCALS(hBrush, R), QLT_NONE,
             QLT_PARAMS(hDC, Left, Top, Width, Height, (FillColor, UDT_PARAM), FillStyle));
    QLT(31385, FillColor = TranslateColor(FillColor, 0));
    // Any FillStyle other than 0 is passed straight to CreateHatchBrush as its hatch style.
    QLT(31390, if (FillStyle == gdiFillSolid) hBrush =
                   HandleValue(CreateSolidBrush(static_cast<COLORREF>(FillColor)));
        else hBrush = HandleValue(CreateHatchBrush(FillStyle, static_cast<COLORREF>(FillColor))));
    // Without a brush nothing is filled and 0 is returned.
    QLT(31395, if (hBrush == 0) return 0);
    QLT(31400, SetRect(&R, Left, Top, Add32(Left, Width), Add32(Top, Height)));
    // FillRect leaves out the right and bottom edges, which is why a rectangle ending at Left +
    // Width and Top + Height covers exactly Width x Height pixels.
    QLT(31405, Result = FillRect(DC(hDC), &R, ToHandle<HBRUSH>(hBrush)));
    QLT(31410, DeleteObject(ToHandle<HBRUSH>(hBrush)));
    return Result;
}

bool DrawBox(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height, OleColor BorderColor,
             OleColor FillColor, int16_t DrawWidth, DrawStyleConstants DrawStyle) {
    int32_t hPen = 0;
    int32_t hPenOld = 0;
    POINT PT{};
    QLT_TRAP(31415, "modGDIDrawing", "DrawBox", QLT_LOCALS(hPen, hPenOld, PT), QLT_NONE,
             QLT_PARAMS(hDC, Left, Top, Width, Height, (BorderColor, UDT_PARAM), (FillColor, UDT_PARAM),
                        DrawWidth, DrawStyle));
    // The fill still happens when the outline is then skipped because BorderColor is -1.
    QLT(31420, if (FillColor != -1) DrawSolidBox(hDC, Left, Top, Width, Height, FillColor, gdiFillSolid));
    QLT(31425, if (BorderColor == -1) return false);
    QLT(31430, BorderColor = TranslateColor(BorderColor, 0));
    // Unlike Draw3DBox, this pen takes the caller's style and width.
    QLT(31435, hPen = HandleValue(CreatePen(DrawStyle, DrawWidth, static_cast<COLORREF>(BorderColor))));
    QLT(31440, if (hPen == 0) return false);
    QLT(31445, hPenOld = HandleValue(SelectObject(DC(hDC), ToHandle<HPEN>(hPen))));
    // This follows Draw3DBox's path with one pen: right to left along the top, down the left side,
    // along the bottom, then up the right side to Top - 1. That last end point means the right
    // column is painted up to and including row Top.
    QLT(31450, MoveToEx(DC(hDC), Sub32(Add32(Left, Width), 1), Top, &PT));
    QLT(31455, LineTo(DC(hDC), Left, Top));
    QLT(31460, LineTo(DC(hDC), Left, Sub32(Add32(Top, Height), 1)));
    QLT(31465, LineTo(DC(hDC), Sub32(Add32(Left, Width), 1), Sub32(Add32(Top, Height), 1)));
    QLT(31470, LineTo(DC(hDC), Sub32(Add32(Left, Width), 1), Sub32(Top, 1)));
    QLT(31475, SelectObject(DC(hDC), ToHandle<HPEN>(hPenOld)));
    QLT(31480, DeleteObject(ToHandle<HPEN>(hPen)));
    return true;
}

int32_t DrawLine(int32_t hDC, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, OleColor Color,
                 int16_t DrawWidth, DrawStyleConstants DrawStyle) {
    int32_t hPen = 0;
    int32_t hPenOld = 0;
    POINT PT{};
    int32_t Result = 0;
    QLT_TRAP(31485, "modGDIDrawing", "DrawLine", QLT_LOCALS(hPen, hPenOld, PT), QLT_NONE,
             QLT_PARAMS(hDC, X1, Y1, X2, Y2, (Color, UDT_PARAM), DrawWidth, DrawStyle));
    // -1 marks an unused end coordinate, so a line cannot be given -1 itself as its end.
    QLT(31490, if (X2 == -1) X2 = X1);
    QLT(31495, if (Y2 == -1) Y2 = Y1);
    // GetTextColor returns a plain RGB value, which TranslateColor passes through unchanged.
    QLT(31500, if (Color == -1) Color = static_cast<int32_t>(GetTextColor(DC(hDC))));
    QLT(31505, Color = TranslateColor(Color, 0));
    QLT(31510, hPen = HandleValue(CreatePen(DrawStyle, DrawWidth, static_cast<COLORREF>(Color))));
    QLT(31515, if (hPen == 0) return 0);
    QLT(31520, hPenOld = HandleValue(SelectObject(DC(hDC), ToHandle<HPEN>(hPen))));
    QLT(31525, MoveToEx(DC(hDC), X1, Y1, &PT));
    // The result is LineTo's, which is nonzero when it drew.
    QLT(31530, Result = LineTo(DC(hDC), X2, Y2));
    QLT(31535, SelectObject(DC(hDC), ToHandle<HPEN>(hPenOld)));
    QLT(31540, DeleteObject(ToHandle<HPEN>(hPen)));
    return Result;
}

int32_t TranslateColor(OleColor Color, const int32_t& hPal) {
    int32_t Result = 0;
    QLT_TRAP(31545, "modGDIDrawing", "TranslateColor", QLT_NONE, QLT_NONE,
             QLT_PARAMS((Color, UDT_PARAM), hPal));
    // -1 is returned as it is, so the "no colour" marker that MakePen and the other callers test
    // for survives translation.
    QLT(31550, if (Color == -1) return -1);
    // A colour the platform refuses leaves the result at 0 (black).
    QLT_SKIP(31555, COLORREF Translated = 0;
             if (OleTranslateColor(static_cast<OLE_COLOR>(Color), ToHandle<HPALETTE>(hPal), &Translated) ==
                 S_OK) Result = static_cast<int32_t>(Translated));
    return Result;
}

}  // namespace modGDIDrawing
