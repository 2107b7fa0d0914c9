/*
 * Paints pictures and patterned strips for the controls, and exposes PaintPicture, TileImage,
 * DrawLine and Rectangle as dispatchable methods. PaintPicture checks the picture, fills in its
 * natural size, and hands it to one z painter chosen by state: disabled, ghosted, mono, plain or
 * transparent. Transparent drawing rests on zPaintTransparentDC, which lays a source device
 * context over the destination through a one-bit mask. zPaintStateBitmap first draws a bitmap
 * transparently onto white, so that DrawStateA can emboss, dither or recolour it. Each instance
 * owns a halftone palette, used wherever a caller passes palette 0, and a checker pattern brush
 * for DrawLine and Rectangle; the constructor makes both and the destructor deletes them.
 */
#include "controls/pcmPainting.h"

#include <ocidl.h>
#include <olectl.h>
#include <rt/Dispatch.h>
#include <rt/Int.h>

#include "errortrap/Trap.h"

using controls::HandleValue;
using controls::ToHandle;
using rt::Add32;
using rt::Sub32;

namespace {

// These texts stand in the error context for colour parameters and platform structures, which it
// does not render.
#define UDT_PARAM "{Can't dump UDT parameters}"
#define EXTERNAL_UDT "{Cannot dump external UDTs}"

// HiMetric units per pixel at a fixed 96 dpi, as the single-precision value the icon sizes are divided by.
constexpr float kHiMetricPerPixel = 26.45833f;
// The constructor stores this value in each of the four iPattern words.
constexpr int32_t kPatternBits = static_cast<int32_t>(0xAAAA5555u);

HDC DC(int32_t hDC) {
    return ToHandle<HDC>(hDC);
}

// Properties of a picture object, read by name through its dispatch interface.
int32_t PictureType(IDispatch* Picture) {
    // Type and Handle are read late-bound, by property name, on every call.
    return rt::Get(Picture, "Type").AsLong();
}
int32_t PictureHandle(IDispatch* Picture) {
    return rt::Get(Picture, "Handle").AsLong();
}
int32_t IconPixels(IDispatch* Picture, const char* Side) {
    // 2540 HiMetric units make an inch, so at 96 pixels an inch a pixel is 2540 / 96 units. A
    // 32-pixel icon reports about 846.67, which divides back to about 32.
    return rt::ToInt32(rt::Get(Picture, Side).AsDouble() / static_cast<double>(kHiMetricPerPixel));
}

void SelectBackgroundPalette(int32_t hDC, int32_t hPal, int32_t& hPalOld) {
    // TRUE selects the palette as a background palette, and RealizePalette maps its entries for
    // this device context. hPalOld receives the palette it displaced, which
    // RestoreBackgroundPalette puts back, so the two must be paired on the same device context.
    hPalOld = HandleValue(SelectPalette(DC(hDC), ToHandle<HPALETTE>(hPal), TRUE));
    RealizePalette(DC(hDC));
}
void RestoreBackgroundPalette(int32_t hDC, int32_t hPalOld) {
    SelectPalette(DC(hDC), ToHandle<HPALETTE>(hPalOld), TRUE);
    RealizePalette(DC(hDC));
}

}  // namespace

void pcmPainting::PaintPicture(int32_t hDC, rt::Variant Picture, int32_t Left, int32_t Top, int32_t Width,
                               int32_t Height, OleColor MaskColor, bool Enabled, bool Ghosted,
                               OleColor DitherColor, bool Mono, OleColor MonoColor) {
    BITMAP BitmapInfo{};
    IDispatch* Pic = nullptr;
    int32_t Type = 0;
    QLT_TRAP(30000, "pcmPainting", "PaintPicture", QLT_LOCALS((BitmapInfo, EXTERNAL_UDT)), qltDumpMembers(),
             QLT_PARAMS(hDC, Picture, Left, Top, Width, Height, (MaskColor, UDT_PARAM), Enabled, Ghosted,
                        (DitherColor, UDT_PARAM), Mono, (MonoColor, UDT_PARAM)));
    if (!Picture.IsObject()) {
        // Not an object: the number of a source device context, painted transparently as it is.
        QLT(30005, zPaintTransparentDC(hDC, Picture.AsLong(), Left, Top, Width, Height, MaskColor, 0));
        return;
    }
    QLT(30010, Pic = Picture.AsObject());
    if (!Pic) return;
    {
        void* PictureDisp = nullptr;
        // Only objects that also answer IPictureDisp go on. The reference from the query is
        // released at once, and the picture is then used through its IDispatch.
        if (FAILED(Pic->QueryInterface(IID_IPictureDisp, &PictureDisp)) || !PictureDisp) return;
        static_cast<IUnknown*>(PictureDisp)->Release();
    }
    QLT(30015, Type = PictureType(Pic));
    // A Width or Height below 1 (the method's default is -1) takes the picture's own size: icons
    // from their HiMetric size, bitmaps from GetObjectA.
    if (Type == PICTYPE_ICON) {
        QLT(30020, if (Width < 1) Width = IconPixels(Pic, "Width"));
        QLT(30025, if (Height < 1) Height = IconPixels(Pic, "Height"));
    } else if (Type == PICTYPE_BITMAP) {
        if (Width < 1 || Height < 1) {
            QLT(30030, GetObjectA(ToHandle<HBITMAP>(PictureHandle(Pic)), sizeof BitmapInfo, &BitmapInfo));
            QLT(30035, if (Width < 1) Width = BitmapInfo.bmWidth);
            QLT(30040, if (Height < 1) Height = BitmapInfo.bmHeight);
        }
    } else {
        // Picture types other than icon and bitmap are not painted.
        return;
    }
    // The first matching state wins: disabled, then ghosted, then mono. After that, icons and a
    // mask colour of -1 are drawn as they are, and everything else is drawn with MaskColor as
    // transparent.
    if (!Enabled) {
        QLT(30045, zPaintDisabledPicture(hDC, Pic, Left, Top, Width, Height, MaskColor, 0));
    } else if (Ghosted) {
        QLT(30050, zPaintDitheredPicture(hDC, Pic, Left, Top, Width, Height, DitherColor,
                                         Type == PICTYPE_ICON ? 0 : MaskColor, 0));
    } else if (Mono) {
        QLT(30055, zPaintMonoPicture(hDC, Pic, Left, Top, Width, Height, MonoColor, MaskColor, 0));
    } else if (Type == PICTYPE_ICON || MaskColor == -1) {
        QLT(30060, zPaintStandardPicture(hDC, Pic, Left, Top, Width, Height, 0));
    } else {
        QLT(30065, zPaintTransparentPicture(hDC, Pic, Left, Top, Width, Height, MaskColor, 0));
    }
}

void pcmPainting::TileImage(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                            int32_t Height, int32_t hPal) {
    int32_t ImageWidth = 0, ImageHeight = 0;
    int32_t hDCScreen = 0, lHDCTemp = 0, lhPalOld = 0, hbmOld = 0;
    int32_t X = 0, Y = 0, W = 0, H = 0;
    int32_t Type = 0, Handle = 0, XEnd = 0, YEnd = 0;
    BITMAP Info{};
    QLT_TRAP(30070, "pcmPainting", "TileImage",
             QLT_LOCALS(ImageWidth, ImageHeight, hDCScreen, lHDCTemp, lhPalOld, hbmOld, X, Y, W, H),
             qltDumpMembers(), QLT_PARAMS(hDC, Picture, Left, Top, Width, Height, hPal));
    // A palette of 0 means the instance's halftone palette.
    QLT(30075, if (hPal == 0) hPal = iHalftonePalette);
    QLT(30080, if (!Picture) return );
    QLT(30085, Type = PictureType(Picture));
    if (Type != PICTYPE_BITMAP && Type != PICTYPE_ICON) return;
    QLT(30090, Handle = PictureHandle(Picture));
    if (Type == PICTYPE_BITMAP) {
        QLT(
            30095, if (GetObjectA(ToHandle<HBITMAP>(Handle), sizeof Info, &Info)) {
                ImageWidth = Info.bmWidth;
                ImageHeight = Info.bmHeight;
            });
    } else {
        QLT(30100, ImageWidth = IconPixels(Picture, "Width"));
        QLT(30105, ImageHeight = IconPixels(Picture, "Height"));
    }
    // A tile below one pixel would never advance the loop: nothing to paint.
    if (ImageWidth < 1 || ImageHeight < 1) return;
    if (Type == PICTYPE_BITMAP) {
        // A bitmap is selected once into a memory device context and copied from there for every
        // tile; icons need no such setup.
        QLT(30110, hDCScreen = HandleValue(GetDC(nullptr)));
        QLT(30115, lHDCTemp = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
        QLT(30120, SelectBackgroundPalette(lHDCTemp, hPal, lhPalOld));
        QLT(30125, hbmOld = HandleValue(SelectObject(DC(lHDCTemp), ToHandle<HBITMAP>(Handle))));
    }
    QLT(30130, X = Left; XEnd = Add32(Left, Width));
    // Tiles go column by column, top to bottom within each column, and the last tile in each
    // direction is cut to the space left. With Left 0, Width 100 and a 32-pixel image, X takes 0,
    // 32, 64 and 96, and the last column is 4 pixels wide.
    while (X <= XEnd) {
        QLT(30135, Y = Top; YEnd = Add32(Top, Height));
        while (Y <= YEnd) {
            QLT(30140, W = Add32(X, ImageWidth) > XEnd ? Sub32(XEnd, X) : ImageWidth);
            QLT(30145, H = Add32(Y, ImageHeight) > YEnd ? Sub32(YEnd, Y) : ImageHeight);
            // BitBlt copies from the source's top-left corner without scaling, so a cut tile shows
            // the image's top-left part.
            QLT(30150, if (Type == PICTYPE_BITMAP) BitBlt(DC(hDC), X, Y, W, H, DC(lHDCTemp), 0, 0, SRCCOPY);
                else DrawStateA(DC(hDC), nullptr, nullptr, static_cast<LPARAM>(Handle), 0, X, Y, W, H,
                                DST_ICON));
            QLT(30155, Y = Add32(Y, ImageHeight));
        }
        QLT(30160, X = Add32(X, ImageWidth));
    }
    if (Type == PICTYPE_BITMAP) {
        // Teardown runs in reverse order of setup: bitmap, palette, memory device context, then
        // screen device context.
        QLT(30165, SelectObject(DC(lHDCTemp), ToHandle<HBITMAP>(hbmOld)));
        QLT(30170, RestoreBackgroundPalette(lHDCTemp, lhPalOld));
        QLT(30175, DeleteDC(DC(lHDCTemp)));
        QLT(30180, ReleaseDC(nullptr, DC(hDCScreen)));
    }
}

void pcmPainting::SetPatternColours(int32_t hDC, OleColor BackColor, OleColor ForeColor, int32_t& hOldBrush,
                                    int32_t& lBkColor, int32_t& lForeColor) {
    // iBrush is the instance's pattern brush. For a brush made from a one-bit bitmap, the platform
    // paints 0 bits in the text colour and 1 bits in the background colour, so these two colours
    // become the two colours of the checker.
    hOldBrush = HandleValue(SelectObject(DC(hDC), ToHandle<HBRUSH>(iBrush)));
    // A colour of -1 leaves the device context's colour alone and its out parameter unset.
    // RestorePatternColours must get the same BackColor and ForeColor so that it restores exactly
    // the colours changed here.
    if (BackColor != -1)
        lBkColor =
            static_cast<int32_t>(SetBkColor(DC(hDC), static_cast<COLORREF>(zTranslateColor(BackColor, 0))));
    if (ForeColor != -1)
        lForeColor =
            static_cast<int32_t>(SetTextColor(DC(hDC), static_cast<COLORREF>(zTranslateColor(ForeColor, 0))));
}

void pcmPainting::RestorePatternColours(int32_t hDC, OleColor BackColor, OleColor ForeColor,
                                        int32_t hOldBrush, int32_t lBkColor, int32_t lForeColor) {
    if (BackColor != -1) SetBkColor(DC(hDC), static_cast<COLORREF>(lBkColor));
    if (ForeColor != -1) SetTextColor(DC(hDC), static_cast<COLORREF>(lForeColor));
    // The pattern brush is deselected last, which puts the caller's brush back.
    SelectObject(DC(hDC), ToHandle<HBRUSH>(hOldBrush));
}

void pcmPainting::DrawLine(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t Rop,
                           OleColor BackColor, OleColor ForeColor) {
    int32_t hOldBrush = 0, lBkColor = 0, lForeColor = 0;
    QLT_TRAP(30185, "pcmPainting", "DrawLine", QLT_LOCALS(hOldBrush, lBkColor, lForeColor), qltDumpMembers(),
             QLT_PARAMS(hDC, Left, Top, Width, Height, Rop, (BackColor, UDT_PARAM), (ForeColor, UDT_PARAM)));
    // A line here is a thin rectangle: Width x Height filled with the pattern using raster
    // operation Rop, for example Height 1 for a horizontal line.
    QLT(30190, SetPatternColours(hDC, BackColor, ForeColor, hOldBrush, lBkColor, lForeColor));
    QLT(30195, PatBlt(DC(hDC), Left, Top, Width, Height, static_cast<DWORD>(Rop)));
    QLT(30200, RestorePatternColours(hDC, BackColor, ForeColor, hOldBrush, lBkColor, lForeColor));
}

void pcmPainting::Rectangle(int32_t hDC, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                            int32_t Size, int32_t Rop, bool Solid, OleColor BackColor, OleColor ForeColor) {
    int32_t hOldBrush = 0, lBkColor = 0, lForeColor = 0;
    RECT R{};
    QLT_TRAP(30205, "pcmPainting", "Rectangle",
             QLT_LOCALS(hOldBrush, lBkColor, lForeColor, (R, EXTERNAL_UDT)), qltDumpMembers(),
             QLT_PARAMS(hDC, Left, Top, Width, Height, Size, Rop, Solid, (BackColor, UDT_PARAM),
                        (ForeColor, UDT_PARAM)));
    QLT(30210, SetPatternColours(hDC, BackColor, ForeColor, hOldBrush, lBkColor, lForeColor));
    // Solid fills the whole area with the pattern through FillRect, which does not use Rop.
    if (Solid) {
        QLT(30215, SetRect(&R, Left, Top, Add32(Left, Width), Add32(Top, Height)));
        QLT(30220, FillRect(DC(hDC), &R, ToHandle<HBRUSH>(iBrush)));
    } else {
        const DWORD rop = static_cast<DWORD>(Rop);
        // The right and bottom strips start just past the given area, at Left + Width and Top +
        // Height. With 0, 0, 10, 5 and Size 1, the strips cover rows 0 and 5 over x 0-9 and
        // columns 0 and 10 over y 0-4.
        QLT(30225, PatBlt(DC(hDC), Left, Top, Width, Size, rop));
        QLT(30230, PatBlt(DC(hDC), Add32(Left, Width), Top, Size, Height, rop));
        QLT(30235, PatBlt(DC(hDC), Left, Add32(Top, Height), Width, Size, rop));
        QLT(30240, PatBlt(DC(hDC), Left, Top, Size, Height, rop));
    }
    QLT(30245, RestorePatternColours(hDC, BackColor, ForeColor, hOldBrush, lBkColor, lForeColor));
}

// Lists a StateWork's fields for the error context in a fixed order; the rectangle appears as
// fixed text.
std::string pcmPainting::StateLocals(const StateWork& Work) {
    return qlt::List({qlt::Local("lbmTemp", Work.lbmTemp), qlt::Local("lbmTempOld", Work.lbmTempOld),
                      qlt::Local("lHDCTemp", Work.lHDCTemp), qlt::Local("lhPalOld", Work.lhPalOld),
                      qlt::FixedEntry("udtTempRect", EXTERNAL_UDT), qlt::Local("lhbrWhite", Work.lhbrWhite),
                      qlt::Local("hDCScreen", Work.hDCScreen)});
}

void pcmPainting::zPaintMonoPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top, int32_t Width,
                                    int32_t Height, OleColor MonoColor, OleColor MaskColor, int32_t hPal) {
    // Work holds the temporary handles that zPaintStateBitmap creates.
    StateWork Work;
    int32_t hBrush = 0, X = 0, Y = 0, Type = 0;
    QLT_TRAP(30250, "pcmPainting", "zPaintMonoPicture", StateLocals(Work) + QLT_LOCALS(hBrush, X, Y),
             qltDumpMembers(),
             QLT_PARAMS(hDC, Picture, Left, Top, Width, Height, (MonoColor, UDT_PARAM),
                        (MaskColor, UDT_PARAM), hPal));
    // The brush carries MonoColor, and DSS_MONO draws the image with that brush.
    QLT(30255, hBrush = HandleValue(CreateSolidBrush(static_cast<COLORREF>(zTranslateColor(MonoColor, 0)))));
    QLT(30260, if (hPal == 0) hPal = iHalftonePalette);
    QLT(30265, Type = PictureType(Picture));
    if (Type == PICTYPE_ICON) {
        QLT(30270, DrawStateA(DC(hDC), ToHandle<HBRUSH>(hBrush), nullptr,
                              static_cast<LPARAM>(PictureHandle(Picture)), 0, Left, Top, Width, Height,
                              DSS_MONO | DST_ICON));
    } else if (Type == PICTYPE_BITMAP) {
        // Bitmaps go through the white-backed copy with transparent palette 0 and WhiteBack false.
        // The call shares this routine's trap and Work.
        zPaintStateBitmap(qltTrap_, Work, hDC, Picture, Left, Top, Width, Height, MaskColor, hPal, 0, false,
                          hBrush, DSS_MONO | DST_BITMAP);
    }
    // The brush is deleted whatever the picture type; types other than icon and bitmap draw
    // nothing.
    QLT(30280, DeleteObject(ToHandle<HBRUSH>(hBrush)));
}

int32_t pcmPainting::zTranslateColor(OleColor Color, const int32_t& hPal) {
    COLORREF Translated = 0;
    int32_t Result = 0;
    QLT_TRAP(30285, "pcmPainting", "zTranslateColor", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((Color, UDT_PARAM), hPal));
    // Unlike modGDIDrawing::TranslateColor, a refused colour gives -1 here, and -1 itself is
    // handed to the platform rather than returned as it is.
    QLT(30290, if (OleTranslateColor(static_cast<OLE_COLOR>(Color), ToHandle<HPALETTE>(hPal), &Translated) !=
                   S_OK) Result = -1;
        else Result = static_cast<int32_t>(Translated));
    return Result;
}

void pcmPainting::zPaintDitheredPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top,
                                        int32_t Width, int32_t Height, const OleColor& DitherColour,
                                        OleColor MaskColor, int32_t hPal) {
    StateWork Work;
    int32_t hBrush = 0, Type = 0;
    QLT_TRAP(30295, "pcmPainting", "zPaintDitheredPicture", StateLocals(Work) + QLT_LOCALS(hBrush),
             qltDumpMembers(),
             QLT_PARAMS(hDC, Picture, Left, Top, Width, Height, (DitherColour, UDT_PARAM),
                        (MaskColor, UDT_PARAM), hPal));
    QLT(30300,
        hBrush = HandleValue(CreateSolidBrush(static_cast<COLORREF>(zTranslateColor(DitherColour, 0)))));
    QLT(30305, if (hPal == 0) hPal = iHalftonePalette);
    QLT(30310, Type = PictureType(Picture));
    if (Type == PICTYPE_ICON) {
        // DSS_UNION draws the icon dithered.
        QLT(30315, DrawStateA(DC(hDC), ToHandle<HBRUSH>(hBrush), nullptr,
                              static_cast<LPARAM>(PictureHandle(Picture)), 0, Left, Top, Width, Height,
                              DSS_UNION | DST_ICON));
    } else if (Type == PICTYPE_BITMAP) {
        // Unlike the mono path, the transparent copy gets hPal, and the temporary device context
        // gets a white background colour.
        zPaintStateBitmap(qltTrap_, Work, hDC, Picture, Left, Top, Width, Height, MaskColor, hPal, hPal, true,
                          hBrush, DSS_UNION | DST_BITMAP);
    }
    QLT(30325, DeleteObject(ToHandle<HBRUSH>(hBrush)));
}

void pcmPainting::zPaintDisabledPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top,
                                        int32_t Width, int32_t Height, OleColor MaskColor, int32_t hPal) {
    StateWork Work;
    int32_t Type = 0;
    QLT_TRAP(30330, "pcmPainting", "zPaintDisabledPicture", StateLocals(Work), qltDumpMembers(),
             QLT_PARAMS(hDC, Picture, Left, Top, Width, Height, (MaskColor, UDT_PARAM), hPal));
    QLT(30335, if (hPal == 0) hPal = iHalftonePalette);
    QLT(30340, if (!Picture) return );
    QLT(30345, Type = PictureType(Picture));
    // A picture of type none draws nothing; every type other than icon takes the bitmap path
    // below.
    if (Type == PICTYPE_NONE) return;
    if (Type == PICTYPE_ICON) {
        // Embossed icons are drawn at their own size.
        QLT(30350, DrawStateA(DC(hDC), nullptr, nullptr, static_cast<LPARAM>(PictureHandle(Picture)), 0, Left,
                              Top, 0, 0, DSS_DISABLED | DST_ICON));
    } else {
        zPaintStateBitmap(qltTrap_, Work, hDC, Picture, Left, Top, Width, Height, MaskColor, hPal, hPal, true,
                          0, DSS_DISABLED | DST_BITMAP);
    }
}

void pcmPainting::zPaintTransparentDC(int32_t hDC, int32_t hdcSrc, int32_t Left, int32_t Top, int32_t Width,
                                      int32_t Height, OleColor MaskColor, int32_t hPal) {
    int32_t hDCScreen = 0, lMaskColor = 0;
    int32_t hDCScnBuffer = 0, hbmScnBuffer = 0, hDCColor = 0, hbmColor = 0, hDCMask = 0, hbmMask = 0;
    int32_t hbmScnBufferOld = 0, hbmColorOld = 0, hbmMaskOld = 0, hPalBufferOld = 0, hPalOld = 0;
    // Every failure is skipped: the masked copy always runs to its clean-up.
    QLT_NOTRAP(30360, "pcmPainting", "zPaintTransparentDC");
    QLT_SKIP(30365, hDCScreen = HandleValue(GetDC(nullptr)));
    QLT_SKIP(30370, if (hPal == 0) hPal = iHalftonePalette);
    QLT_SKIP(30375, COLORREF Translated = 0;
             if (OleTranslateColor(static_cast<OLE_COLOR>(MaskColor), ToHandle<HPALETTE>(hPal),
                                   &Translated) == S_OK) lMaskColor = static_cast<int32_t>(Translated));
    // The work buffer is Width x Height and compatible with the screen. All composition happens in
    // it, and it reaches hDC in a single copy at the end.
    QLT_SKIP(30380, hbmScnBuffer = HandleValue(CreateCompatibleBitmap(DC(hDCScreen), Width, Height)));
    QLT_SKIP(30385, hDCScnBuffer = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
    QLT_SKIP(30390,
             hbmScnBufferOld = HandleValue(SelectObject(DC(hDCScnBuffer), ToHandle<HBITMAP>(hbmScnBuffer))));
    QLT_SKIP(30395, SelectBackgroundPalette(hDCScnBuffer, hPal, hPalBufferOld));
    // What the destination shows under the area.
    QLT_SKIP(30400, BitBlt(DC(hDCScnBuffer), 0, 0, Width, Height, DC(hDC), Left, Top, SRCCOPY));
    QLT_SKIP(30405, hbmColor = HandleValue(CreateCompatibleBitmap(DC(hDCScreen), Width, Height)));
    // A one-bit-per-pixel bitmap to hold the mask.
    QLT_SKIP(30410, hbmMask = HandleValue(CreateBitmap(Width, Height, 1, 1, nullptr)));
    QLT_SKIP(30415, hDCColor = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
    QLT_SKIP(30420, hbmColorOld = HandleValue(SelectObject(DC(hDCColor), ToHandle<HBITMAP>(hbmColor))));
    QLT_SKIP(30425, SelectBackgroundPalette(hDCColor, hPal, hPalOld));
    // A monochrome source comes out in the source's own colours.
    QLT_SKIP(30430, SetBkColor(DC(hDCColor), GetBkColor(DC(hdcSrc))));
    QLT_SKIP(30435, SetTextColor(DC(hDCColor), GetTextColor(DC(hdcSrc))));
    // The source is read from its origin (0, 0), Width x Height pixels, without scaling.
    QLT_SKIP(30440, BitBlt(DC(hDCColor), 0, 0, Width, Height, DC(hdcSrc), 0, 0, SRCCOPY));
    QLT_SKIP(30445, hDCMask = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
    QLT_SKIP(30450, hbmMaskOld = HandleValue(SelectObject(DC(hDCMask), ToHandle<HBITMAP>(hbmMask))));
    // Mask: 1 where the copy has the mask colour, 0 elsewhere.
    QLT_SKIP(30455, SetBkColor(DC(hDCColor), static_cast<COLORREF>(lMaskColor)));
    QLT_SKIP(30460, SetTextColor(DC(hDCColor), 0xFFFFFF));
    QLT_SKIP(30465, BitBlt(DC(hDCMask), 0, 0, Width, Height, DC(hDCColor), 0, 0, SRCCOPY));
    // Transparent pixels of the copy turn black.
    QLT_SKIP(30470, SetTextColor(DC(hDCColor), 0));
    QLT_SKIP(30475, SetBkColor(DC(hDCColor), 0xFFFFFF));
    QLT_SKIP(30480, BitBlt(DC(hDCColor), 0, 0, Width, Height, DC(hDCMask), 0, 0, 0x220326));
    // Holes in the background where the picture is opaque, then the picture ORed into them.
    QLT_SKIP(30485, BitBlt(DC(hDCScnBuffer), 0, 0, Width, Height, DC(hDCMask), 0, 0, SRCAND));
    QLT_SKIP(30490, BitBlt(DC(hDCScnBuffer), 0, 0, Width, Height, DC(hDCColor), 0, 0, SRCPAINT));
    // This is the only write to hDC; the first copy only read from it.
    QLT_SKIP(30495, BitBlt(DC(hDC), Left, Top, Width, Height, DC(hDCScnBuffer), 0, 0, SRCCOPY));
    // Reselecting the original bitmap returns the created one, which DeleteObject then frees. The
    // colour copy, the screen buffer and the mask are each freed this way.
    QLT_SKIP(30500, DeleteObject(SelectObject(DC(hDCColor), ToHandle<HBITMAP>(hbmColorOld))));
    QLT_SKIP(30505, RestoreBackgroundPalette(hDCColor, hPalOld));
    QLT_SKIP(30510, DeleteDC(DC(hDCColor)));
    QLT_SKIP(30515, DeleteObject(SelectObject(DC(hDCScnBuffer), ToHandle<HBITMAP>(hbmScnBufferOld))));
    QLT_SKIP(30520, RestoreBackgroundPalette(hDCScnBuffer, hPalBufferOld));
    QLT_SKIP(30525, DeleteDC(DC(hDCScnBuffer)));
    QLT_SKIP(30530, DeleteObject(SelectObject(DC(hDCMask), ToHandle<HBITMAP>(hbmMaskOld))));
    QLT_SKIP(30535, DeleteDC(DC(hDCMask)));
    QLT_SKIP(30540, ReleaseDC(nullptr, DC(hDCScreen)));
}

void pcmPainting::zPaintTransparentPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top,
                                           int32_t Width, int32_t Height, OleColor MaskColor, int32_t hPal) {
    int32_t hDCScreen = 0, hdcSrc = 0, hbmMemSrc = 0, hbmMemSrcOld = 0, hPalOld = 0;
    int32_t lMaskColor = 0, hbrMask = 0, Type = 0;
    RECT udtRect{};
    COLORREF Translated = 0;
    QLT_TRAP(30545, "pcmPainting", "zPaintTransparentPicture",
             QLT_LOCALS(hDCScreen, hdcSrc, hbmMemSrc, hbmMemSrcOld, hPalOld, lMaskColor, hbrMask,
                        (udtRect, EXTERNAL_UDT)),
             qltDumpMembers(),
             QLT_PARAMS(hDC, Picture, Left, Top, Width, Height, (MaskColor, UDT_PARAM), hPal));
    QLT(30550, if (!Picture) return );
    // The mask colour is translated up front with no palette, so the bitmap path hands
    // zPaintTransparentDC a plain RGB value.
    QLT(30555, if (OleTranslateColor(static_cast<OLE_COLOR>(MaskColor), nullptr, &Translated) == S_OK)
                   MaskColor = static_cast<int32_t>(Translated));
    QLT(30560, hDCScreen = HandleValue(GetDC(nullptr)));
    QLT(30565, if (hPal == 0) hPal = iHalftonePalette);
    QLT(30570, Type = PictureType(Picture));
    if (Type == PICTYPE_BITMAP) {
        QLT(30575, hdcSrc = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
        QLT(30580,
            hbmMemSrcOld = HandleValue(SelectObject(DC(hdcSrc), ToHandle<HBITMAP>(PictureHandle(Picture)))));
        QLT(30585, SelectBackgroundPalette(hdcSrc, hPal, hPalOld));
        QLT(30590, zPaintTransparentDC(hDC, hdcSrc, Left, Top, Width, Height, MaskColor, hPal));
        QLT(30595, SelectObject(DC(hdcSrc), ToHandle<HBITMAP>(hbmMemSrcOld)));
        QLT(30600, RestoreBackgroundPalette(hdcSrc, hPalOld));
        QLT(30605, DeleteDC(DC(hdcSrc)));
    } else if (Type == PICTYPE_ICON) {
        QLT(30610, hdcSrc = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
        // An icon is first drawn into a bitmap of the requested size, filled with the mask colour.
        QLT(30615, hbmMemSrc = HandleValue(CreateCompatibleBitmap(DC(hDCScreen), Width, Height)));
        QLT(30620, hbmMemSrcOld = HandleValue(SelectObject(DC(hdcSrc), ToHandle<HBITMAP>(hbmMemSrc))));
        QLT(30625, SelectBackgroundPalette(hdcSrc, hPal, hPalOld));
        QLT(30630, SetRect(&udtRect, 0, 0, Width, Height));
        QLT(30635,
            lMaskColor = OleTranslateColor(static_cast<OLE_COLOR>(MaskColor), nullptr, &Translated) == S_OK
                             ? static_cast<int32_t>(Translated)
                             : 0);
        QLT(30640, hbrMask = HandleValue(CreateSolidBrush(static_cast<COLORREF>(lMaskColor))));
        QLT(30645, FillRect(DC(hdcSrc), &udtRect, ToHandle<HBRUSH>(hbrMask)));
        QLT(30650, DeleteObject(ToHandle<HBRUSH>(hbrMask)));
        // The icon's own transparent parts and the rest of the area show the mask colour.
        QLT(30655, DrawIcon(DC(hdcSrc), 0, 0, ToHandle<HICON>(PictureHandle(Picture))));
        // The area outside the icon and its transparent pixels now match lMaskColor, so the masked
        // copy leaves them out.
        QLT(30660, zPaintTransparentDC(hDC, hdcSrc, Left, Top, Width, Height, lMaskColor, hPal));
        // The created bitmap is freed as the reselect returns it.
        QLT(30665, DeleteObject(SelectObject(DC(hdcSrc), ToHandle<HBITMAP>(hbmMemSrcOld))));
        QLT(30670, RestoreBackgroundPalette(hdcSrc, hPalOld));
        QLT(30675, DeleteDC(DC(hdcSrc)));
    }
    QLT(30680, ReleaseDC(nullptr, DC(hDCScreen)));
}

void pcmPainting::zPaintStandardPicture(int32_t hDC, IDispatch* Picture, int32_t Left, int32_t Top,
                                        int32_t Width, int32_t Height, int32_t hPal) {
    int32_t hDCScreen = 0, lHDCTemp = 0, lhPalOld = 0, hbmOld = 0, Type = 0;
    // Every failure is skipped; a type that cannot be read stays 0 and nothing is drawn.
    QLT_NOTRAP(30685, "pcmPainting", "zPaintStandardPicture");
    QLT_SKIP(30690, if (!Picture) return );
    QLT_SKIP(30695, hDCScreen = HandleValue(GetDC(nullptr)));
    QLT_SKIP(30700, if (hPal == 0) hPal = iHalftonePalette);
    QLT_SKIP(30705, Type = PictureType(Picture));
    if (Type == PICTYPE_BITMAP) {
        QLT_SKIP(30710, lHDCTemp = HandleValue(CreateCompatibleDC(DC(hDCScreen))));
        QLT_SKIP(30715, SelectBackgroundPalette(lHDCTemp, hPal, lhPalOld));
        QLT_SKIP(30720,
                 hbmOld = HandleValue(SelectObject(DC(lHDCTemp), ToHandle<HBITMAP>(PictureHandle(Picture)))));
        // The bitmap is copied without transparency or scaling, starting at its top-left corner.
        QLT_SKIP(30725, BitBlt(DC(hDC), Left, Top, Width, Height, DC(lHDCTemp), 0, 0, SRCCOPY));
        QLT_SKIP(30730, SelectObject(DC(lHDCTemp), ToHandle<HBITMAP>(hbmOld)));
        QLT_SKIP(30735, RestoreBackgroundPalette(lHDCTemp, lhPalOld));
        QLT_SKIP(30740, DeleteDC(DC(lHDCTemp)));
    } else if (Type == PICTYPE_ICON) {
        QLT_SKIP(30745, DrawStateA(DC(hDC), nullptr, nullptr, static_cast<LPARAM>(PictureHandle(Picture)), 0,
                                   Left, Top, Width, Height, DST_ICON));
    }
    QLT_SKIP(30750, ReleaseDC(nullptr, DC(hDCScreen)));
}

pcmPainting::pcmPainting() {
    BITMAP tBmp{};
    int32_t hDCScreen = 0, hBmp = 0, IndexLoop = 0;
    QLT_TRAP(30755, "pcmPainting", "Class_Initialise",
             QLT_LOCALS((tBmp, EXTERNAL_UDT), hDCScreen, hBmp, IndexLoop), qltDumpMembers(), QLT_NONE);
    QLT(30760, hDCScreen = HandleValue(GetDC(nullptr)));
    // The halftone palette is built for the screen and kept for the instance's lifetime; every
    // painter that gets palette 0 uses it.
    QLT(30765, iHalftonePalette = HandleValue(CreateHalftonePalette(DC(hDCScreen))));
    QLT(30770, ReleaseDC(nullptr, DC(hDCScreen)));
    for (IndexLoop = 0; IndexLoop <= 3; ++IndexLoop) QLT(30775, iPattern[IndexLoop] = kPatternBits);
    // 16 x 8 one-bit pixels, 2 bytes a row: the 16 bytes of iPattern, least significant byte first, give
    // rows 0x55 0x55 and 0xAA 0xAA in turn, so a pixel is set where x + y is odd.
    QLT(30780, tBmp.bmType = 0);
    QLT(30785, tBmp.bmWidth = 16);
    QLT(30790, tBmp.bmHeight = 8);
    QLT(30795, tBmp.bmWidthBytes = 2);
    QLT(30800, tBmp.bmPlanes = 1);
    QLT(30805, tBmp.bmBitsPixel = 1);
    QLT(30810, tBmp.bmBits = iPattern.data());
    QLT(30815, hBmp = HandleValue(CreateBitmapIndirect(&tBmp)));
    QLT(30820, iBrush = HandleValue(CreatePatternBrush(ToHandle<HBITMAP>(hBmp))));
    // The bitmap is only needed to create the brush and is deleted right after; iBrush is what the
    // instance keeps.
    QLT(30825, DeleteObject(ToHandle<HBITMAP>(hBmp)));
}

pcmPainting::~pcmPainting() {
    QLT_TRAP(30830, "pcmPainting", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Each handle is deleted only if the constructor got one.
    QLT(30835, if (iHalftonePalette != 0) DeleteObject(ToHandle<HPALETTE>(iHalftonePalette)));
    QLT(30840, if (iBrush != 0) DeleteObject(ToHandle<HBRUSH>(iBrush)));
}

std::string pcmPainting::qltDumpMembers() const {
    QLT_NOTRAP(30845, "pcmPainting", "qltDumpMembers");
    // A copy of iPattern as an array indexed 0 to 3, for the member dump.
    rt::Array Pattern(rt::vbLong, {{0, 3}});
    for (int32_t i = 0; i <= 3; ++i) Pattern(i) = rt::Variant(iPattern[i]);
    return qlt::Dump({qlt::Local("iHalftonePalette", iHalftonePalette), qlt::Local("iBrush", iBrush),
                      qlt::Local("iPattern", Pattern)});
}

void pcmPainting::zPaintStateBitmap(qlt::Trap& qltTrap_, StateWork& Work, int32_t hDC, IDispatch* Picture,
                                    int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                    OleColor MaskColor, int32_t hPal, int32_t TransparentPal, bool WhiteBack,
                                    int32_t hBrush, UINT Flags) {
    // The screen, a memory device context and a Width x Height bitmap compatible with the screen
    // make up the temporary canvas.
    QLT(30850, Work.hDCScreen = HandleValue(GetDC(nullptr)));
    QLT(30855, Work.lHDCTemp = HandleValue(CreateCompatibleDC(DC(Work.hDCScreen))));
    QLT(30860, Work.lbmTemp = HandleValue(CreateCompatibleBitmap(DC(Work.hDCScreen), Width, Height)));
    QLT(30865,
        Work.lbmTempOld = HandleValue(SelectObject(DC(Work.lHDCTemp), ToHandle<HBITMAP>(Work.lbmTemp))));
    QLT(30870, SelectBackgroundPalette(Work.lHDCTemp, hPal, Work.lhPalOld));
    // WhiteBack only sets the temporary device context's background colour to white; the canvas is
    // filled white either way.
    QLT(30875, if (WhiteBack) SetBkColor(DC(Work.lHDCTemp), 0xFFFFFF));
    QLT(30880, Work.lhbrWhite = HandleValue(CreateSolidBrush(0xFFFFFF)));
    QLT(30885, SetRect(&Work.udtTempRect, 0, 0, Width, Height));
    QLT(30890, FillRect(DC(Work.lHDCTemp), &Work.udtTempRect, ToHandle<HBRUSH>(Work.lhbrWhite)));
    // The picture is drawn transparently at (0, 0), so pixels in MaskColor leave the white
    // showing.
    QLT(30895,
        zPaintTransparentPicture(Work.lHDCTemp, Picture, 0, 0, Width, Height, MaskColor, TransparentPal));
    // The bitmap leaves the temporary device context before DrawStateA uses it, because a bitmap
    // can be selected into only one device context at a time.
    QLT(30900, SelectObject(DC(Work.lHDCTemp), ToHandle<HBITMAP>(Work.lbmTempOld)));
    // Sizes of 0 make DrawStateA use the bitmap's own size, which is Width x Height.
    QLT(30905, DrawStateA(DC(hDC), ToHandle<HBRUSH>(hBrush), nullptr, static_cast<LPARAM>(Work.lbmTemp), 0,
                          Left, Top, 0, 0, Flags));
    // Teardown frees the white brush, puts back the palette, and deletes the already deselected
    // bitmap, the memory device context and the screen device context, in that order.
    QLT(30910, DeleteObject(ToHandle<HBRUSH>(Work.lhbrWhite)));
    QLT(30915, RestoreBackgroundPalette(Work.lHDCTemp, Work.lhPalOld));
    QLT(30920, DeleteObject(ToHandle<HBITMAP>(Work.lbmTemp)));
    QLT(30925, DeleteDC(DC(Work.lHDCTemp)));
    QLT(30930, ReleaseDC(nullptr, DC(Work.hDCScreen)));
}

const rt::ClassInfo& pcmPainting::GetClass() const {
    // Each entry ties a method to its dispatch number and argument names, and the rt::Opt values
    // stand in for omitted arguments. Width and Height of -1 fall under PaintPicture's below-1
    // check and give the natural size. An hPal of 0 gives the halftone palette, and colours of -1
    // leave the device context's colours unchanged.
    static const rt::ClassInfo info(
        "pcmPainting",
        {
            rt::method("PaintPicture", 0x60030000, &pcmPainting::PaintPicture,
                       {"hDC", "Picture", "Left", "Top", rt::Opt("Width", -1), rt::Opt("Height", -1),
                        rt::Opt("MaskColor", 0xFF00FF), rt::Opt("Enabled", true), rt::Opt("Ghosted", false),
                        rt::Opt("DitherColor", controls::SystemColor(15)), rt::Opt("Mono", false),
                        rt::Opt("MonoColor", controls::SystemColor(16))}),
            rt::method("TileImage", 0x60030001, &pcmPainting::TileImage,
                       {"hDC", "Picture", "Left", "Top", "Width", "Height", rt::Opt("hPal", 0)}),
            rt::method("DrawLine", 0x60030002, &pcmPainting::DrawLine,
                       {"hDC", "Left", "Top", "Width", "Height", rt::Opt("Rop", 0xF00021),
                        rt::Opt("BackColor", -1), rt::Opt("ForeColor", -1)}),
            rt::method("Rectangle", 0x60030003, &pcmPainting::Rectangle,
                       {"hDC", "Left", "Top", "Width", "Height", rt::Opt("Size", 1), rt::Opt("Rop", 0xF00021),
                        rt::Opt("Solid", false), rt::Opt("BackColor", -1), rt::Opt("ForeColor", -1)}),
        });
    return info;
}
