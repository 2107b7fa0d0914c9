// System colours of the classic light-grey scheme, and OLE colour translation over them.
#include <olectl.h>
#include <windows.h>

#include <array>

namespace {

constexpr COLORREF Rgb(BYTE r, BYTE g, BYTE b) {
    return r | (g << 8) | (DWORD(b) << 16);
}

constexpr COLORREF kBlack = Rgb(0, 0, 0);
constexpr COLORREF kWhite = Rgb(255, 255, 255);
constexpr COLORREF kGrey = Rgb(192, 192, 192);
constexpr COLORREF kDarkGrey = Rgb(128, 128, 128);
constexpr COLORREF kNavy = Rgb(0, 0, 128);

// Indexed by COLOR_*; index 25 is unused by the platform and reads as black.
constexpr std::array<COLORREF, COLOR_MENUBAR + 1> kSysColors = {
    kGrey,               // COLOR_SCROLLBAR
    Rgb(0, 128, 128),    // COLOR_BACKGROUND
    kNavy,               // COLOR_ACTIVECAPTION
    kDarkGrey,           // COLOR_INACTIVECAPTION
    kGrey,               // COLOR_MENU
    kWhite,              // COLOR_WINDOW
    kBlack,              // COLOR_WINDOWFRAME
    kBlack,              // COLOR_MENUTEXT
    kBlack,              // COLOR_WINDOWTEXT
    kWhite,              // COLOR_CAPTIONTEXT
    kGrey,               // COLOR_ACTIVEBORDER
    kGrey,               // COLOR_INACTIVEBORDER
    kDarkGrey,           // COLOR_APPWORKSPACE
    kNavy,               // COLOR_HIGHLIGHT
    kWhite,              // COLOR_HIGHLIGHTTEXT
    kGrey,               // COLOR_BTNFACE
    kDarkGrey,           // COLOR_BTNSHADOW
    kDarkGrey,           // COLOR_GRAYTEXT
    kBlack,              // COLOR_BTNTEXT
    kGrey,               // COLOR_INACTIVECAPTIONTEXT
    kWhite,              // COLOR_BTNHIGHLIGHT
    kBlack,              // COLOR_3DDKSHADOW
    kGrey,               // COLOR_3DLIGHT
    kBlack,              // COLOR_INFOTEXT
    Rgb(255, 255, 225),  // COLOR_INFOBK
    kBlack,              // (unused)
    kNavy,               // COLOR_HOTLIGHT
    Rgb(16, 132, 208),   // COLOR_GRADIENTACTIVECAPTION
    Rgb(181, 181, 181),  // COLOR_GRADIENTINACTIVECAPTION
    kNavy,               // COLOR_MENUHILIGHT
    kGrey,               // COLOR_MENUBAR
};

constexpr DWORD kSystemColorFlag = 0x80000000u;
constexpr DWORD kPaletteIndexForm = 0x01;
constexpr DWORD kPaletteRgbForm = 0x02;

}  // namespace

HRESULT OleTranslateColor(OLE_COLOR clr, HPALETTE hpal, COLORREF* lpcolorref) {
    const DWORD form = clr >> 24;
    COLORREF result = 0;
    if (clr & kSystemColorFlag) {
        // The whole low part is the index, so 0x80000100 is not colour 0 in disguise.
        const DWORD index = clr & 0x00FFFFFFu;
        if (form != 0x80 || index >= kSysColors.size()) return E_INVALIDARG;
        result = kSysColors[index];
    } else if (form == 0) {
        result = clr;
    } else if (form == kPaletteRgbForm) {
        // On a true-colour surface the nearest palette colour is the colour itself.
        result = clr & 0x00FFFFFFu;
    } else if (form == kPaletteIndexForm && hpal) {
        // GDI resolves a palette index against the palette selected into the device context.
        result = clr;
    } else {
        return E_INVALIDARG;
    }
    if (lpcolorref) *lpcolorref = result;
    return S_OK;
}
