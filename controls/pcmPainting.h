// The picture painter: paints a picture object (bitmap or icon) or another device context into a device
// context opaque, transparent by a mask colour, disabled (embossed), dithered or as a one-colour
// silhouette; tiles pictures; draws checkerboard lines and rectangles. Holds a halftone palette and a
// checkerboard pattern brush for its lifetime.
#pragma once
#include <oaidl.h>
#include <rt/Object.h>
#include <rt/Variant.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "controls/Handles.h"

namespace qlt {
class Trap;
}

class pcmPainting : public rt::Object {
  public:
    using OleColor = controls::OleColor;

    pcmPainting();

    // "Paints a StdPicture object into a hDC". `Picture` is a picture object (Type 1 bitmap or 3 icon;
    // other types paint nothing) or, when it holds no object, the number of a source device context that
    // is painted transparently by MaskColor at Width x Height. Width or Height below 1 take the picture's
    // own size. MaskColor -1 paints a bitmap opaque. Disabled wins over Ghosted, Ghosted over Mono.
    void PaintPicture(int32_t hDC, rt::Variant Picture, int32_t Left, int32_t Top, int32_t Width = -1,
                      int32_t Height = -1, OleColor MaskColor = 0xFF00FF, bool Enabled = true,
                      bool Ghosted = false, OleColor DitherColor = controls::SystemColor(15),
                      bool Mono = false, OleColor MonoColor = controls::SystemColor(16));

    // Repeats the picture over the rectangle from its top-left corner, column by column; the last column
    // and row are cut at the rectangle's edges. hPal 0 uses the painter's halftone palette.
    void TileImage(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                   int32_t hPal = 0);

    // Fills the rectangle with the checkerboard brush under `Rop`; -1 colours leave the device context's
    // background and text colours as they are.
    void DrawLine(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                  int32_t Rop = 0xF00021, OleColor BackColor = -1, OleColor ForeColor = -1);

    // A checkerboard outline `Size` thick spanning (Width + Size) x (Height + Size), or with Solid the
    // Width x Height fill.
    void Rectangle(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t Size = 1,
                   int32_t Rop = 0xF00021, bool Solid = false, OleColor BackColor = -1,
                   OleColor ForeColor = -1);

    std::string qltDumpMembers() const;

    const rt::ClassInfo& GetClass() const override;

  protected:
    ~pcmPainting() override;

  private:
    // Working values of the mono, dithered and disabled painters.
    struct StateWork {
        int32_t lbmTemp = 0;
        int32_t lbmTempOld = 0;
        int32_t lHDCTemp = 0;
        int32_t lhPalOld = 0;
        RECT udtTempRect{};
        int32_t lhbrWhite = 0;
        int32_t hDCScreen = 0;
    };

    void zPaintMonoPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                           int32_t Height, OleColor MonoColor, OleColor MaskColor, int32_t hPal);
    int32_t zTranslateColor(OleColor Color, const int32_t& hPal);
    void zPaintDitheredPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                               int32_t Height, const OleColor& DitherColour, OleColor MaskColor,
                               int32_t hPal);
    void zPaintDisabledPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                               int32_t Height, OleColor MaskColor, int32_t hPal);
    void zPaintTransparentDC(int32_t hDC, int32_t hdcSrc, int32_t Left, int32_t Top, int32_t Width,
                             int32_t Height, OleColor MaskColor, int32_t hPal);
    void zPaintTransparentPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                                  int32_t Height, OleColor MaskColor, int32_t hPal);
    void zPaintStandardPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                               int32_t Height, int32_t hPal);
    // The bitmap road the three state painters share: the picture on white in a temporary image, then
    // drawn by DrawStateA with `hBrush` and `Flags`. Each step is a statement of the caller's trap, so a
    // retry repeats only the step that failed.
    void zPaintStateBitmap(qlt::Trap& qltTrap_, StateWork& Work, int32_t hDC, IDispatch* Picture,
                           int32_t Left, int32_t Top, int32_t Width, int32_t Height, OleColor MaskColor,
                           int32_t hPal, int32_t TransparentPal, bool WhiteBack, int32_t hBrush, UINT Flags);
    static std::string StateLocals(const StateWork& Work);
    void SetPatternColours(int32_t hDC, OleColor BackColor, OleColor ForeColor, int32_t& hOldBrush,
                           int32_t& lBkColor, int32_t& lForeColor);
    void RestorePatternColours(int32_t hDC, OleColor BackColor, OleColor ForeColor, int32_t hOldBrush,
                               int32_t lBkColor, int32_t lForeColor);

    int32_t iHalftonePalette = 0;
    int32_t iBrush = 0;
    std::array<int32_t, 4> iPattern{};
};
