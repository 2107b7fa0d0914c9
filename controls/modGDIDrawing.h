// Stateless drawing routines of the owner-drawn controls: border styles and frames, boxes, lines,
// embossed text, font copies and OLE colour translation. Every routine paints into a device context the
// caller hands in (its 32-bit number), makes and deletes its own pens and brushes, and re-selects what it
// displaced; only PaintText leaves its text colour in the device context.
#pragma once
#include <gdi/StdFont.h>
#include <rt/ObjPtr.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "controls/Handles.h"

namespace modGDIDrawing {

using controls::OleColor;

// Border styles of DrawFrameEx; BorderWidthEx gives the width each takes up.
enum BorderStyleConstants : int32_t {
    gdiNone = 0,
    gdiThickInset = 1,   // two rings, sunken
    gdiThinInset = 2,    // one ring, sunken
    gdiThickRaised = 3,  // two rings, raised
    gdiThinRaised = 4,   // one ring, raised
    gdiSingle = 5,       // one outline in the border colour
    gdiPattern = 6,      // painted by the caller; nothing here
    gdiEtched = 7,       // two offset outlines
    gdiTopLines = 8,     // line pairs on one edge: dark first, then light
    gdiBottomLines = 9,
    gdiLeftLines = 10,
    gdiRightLines = 11,
    gdiRoundRect = 12,     // rounded outline in the border colour
    gdiFramedRaised = 13,  // outer ring shadow / highlight, inner ring back colour / shadow
    gdiFramedInset = 14,   // the thick inset frame with the back colour as its light edges
};

// Frame kinds of DrawFrame.
enum FrameKindConstants : int32_t {
    fkNone = 0,
    fkThick = 1,   // two rings
    fkThin = 2,    // one ring
    fkSingle = 3,  // one outline in the border colour
    fkEtched = 4,
};

// Text look of PaintText when disabled: flat (one copy in the shadow colour) or 3D (embossed).
enum AppearanceConstants : int32_t { gdiFlat = 0, gdi3D = 1 };

// Brush kind of DrawSolidBox: 0 solid; any other value is the platform's hatch style number.
enum FillStyleConstants : int32_t { gdiFillSolid = 0 };

// Pen style, handed to CreatePen unchanged (PS_SOLID ... PS_INSIDEFRAME).
enum DrawStyleConstants : int32_t { gdiDrawSolid = 0 };

// Width in pixels of a border style: 2 for 1, 3, 7-11, 13, 14; 1 for 2, 4, 5, 6; 3 for 12; else 0.
int16_t BorderWidthEx(BorderStyleConstants BorderStyle);

// Paints border style `Style` into (Left, Top, Width, Height), first filling it with BackColor unless -1.
void DrawFrameEx(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                 BorderStyleConstants Style, OleColor BackColor, OleColor HighlightColor,
                 OleColor HighlightDkColor, OleColor ShadowColor, OleColor ShadowDkColor,
                 OleColor BorderColor, bool LightHeavy);

// One frame kind; Inset swaps the light and dark colours (and, for kind 1 with LightHeavy, the two
// dark ones after that).
void DrawFrame(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
               FrameKindConstants Style, bool Inset, OleColor BackColor, OleColor HighlightColor,
               OleColor HighlightDkColor, OleColor ShadowColor, OleColor ShadowDkColor, OleColor BorderColor,
               bool LightHeavy);

// A one-pixel 3D outline: top and left light (the top-left corner too), bottom and right dark.
void Draw3DBox(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height, OleColor HighlightColor,
               OleColor ShadowColor, OleColor BackColor);

// A rounded outline with the device context's current brush inside; the current position stays.
void DrawRoundRect(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                   OleColor BorderColor, int32_t CornerSize);

// Draws Text with DrawTextExA into (Left, Top, Left + Width, Top + Height) and returns the rectangle as the
// platform leaves it (measured with DT_CALCRECT). Disabled with a 3D appearance: embossed, and the result
// is all zero. ForeColor -1 keeps the device context's text colour.
RECT PaintText(int32_t hDC, std::string Text, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
               const int32_t& Flags, OleColor ForeColor, bool Enabled, OleColor DisabledHighlightColor,
               OleColor DisabledShadowColor, AppearanceConstants Appearance);

// An independent copy of a font object; 91 without one.
rt::ObjPtr<platform::gdi::StdFont> CloneFont(const rt::ObjPtr<platform::gdi::StdFont>& SourceFont);

// Fills exactly Width x Height pixels with a solid or hatched brush; the fill's result, 0 without a brush.
int32_t DrawSolidBox(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                     OleColor FillColor, FillStyleConstants FillStyle);

// Fills with FillColor (unless -1), then outlines every edge pixel in BorderColor (unless -1); True when
// the outline was drawn.
bool DrawBox(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height, OleColor BorderColor,
             OleColor FillColor, int16_t DrawWidth, DrawStyleConstants DrawStyle);

// A line from (X1, Y1) to (X2, Y2), end point not painted; X2 or Y2 of -1 takes X1 or Y1, Color -1 the
// device context's text colour. The platform's line result, 0 without a pen.
int32_t DrawLine(int32_t hDC, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, OleColor Color,
                 int16_t DrawWidth, DrawStyleConstants DrawStyle);

// OleTranslateColor without errors: -1 stays -1, a refused colour gives 0.
int32_t TranslateColor(OleColor Color, const int32_t& hPal);

}  // namespace modGDIDrawing
