// OLE control helpers: colours as controls store them.
#pragma once
#include <windef.h>
#include <winerror.h>

// An RGB value 0x00BBGGRR, or 0x80000000 plus a system colour index.
typedef DWORD OLE_COLOR;

extern "C" {
// RGB values pass unchanged; a system colour index becomes its current colour; 0xFFFFFFFF and
// indices past the table give E_INVALIDARG. The palette is not needed for either form.
HRESULT OleTranslateColor(OLE_COLOR clr, HPALETTE hpal, COLORREF* lpcolorref);
}
