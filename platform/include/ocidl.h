// The standard picture and font objects' dispatch interfaces: interface ids, dispatch ids and picture types.
// The objects themselves are platform::gdi::StdPicture and platform::gdi::StdFont (gdi/StdPicture.h,
// gdi/StdFont.h), reached by name through IDispatch.
#pragma once
#include <oaidl.h>

typedef UINT OLE_HANDLE;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;

// Picture types (the Type property).
#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

// Dispatch ids of the picture object; Handle is the default member.
#define DISPID_PICT_HANDLE 0
#define DISPID_PICT_HPAL 2
#define DISPID_PICT_TYPE 3
#define DISPID_PICT_WIDTH 4
#define DISPID_PICT_HEIGHT 5

// Dispatch ids of the font object; Name is the default member.
#define DISPID_FONT_NAME 0
#define DISPID_FONT_SIZE 2
#define DISPID_FONT_BOLD 3
#define DISPID_FONT_ITALIC 4
#define DISPID_FONT_UNDER 5
#define DISPID_FONT_STRIKE 6
#define DISPID_FONT_WEIGHT 7
#define DISPID_FONT_CHARSET 8

// The dispatch interfaces a caller asks for to tell a picture or a font from any other object.
extern "C" {
extern const IID IID_IPictureDisp;
extern const IID IID_IFontDisp;
}
