// The program's resources: its drawn pictures (built into the program file), its string table and the
// optional About-box bitmaps, loaded as the toolkit's pictures.
#pragma once
#include <gdi/StdPicture.h>
#include <rt/ObjPtr.h>
#include <rt/Variant.h>

#include <windows.h>

#include <cstddef>
#include <string>

namespace MarlopResources {

enum PictureId {
    ProgramIcon,  // 16 and 32 pixels: the window's icon
    HeaderIcon,   // 32 pixels: the header band
    LogoIcon,     // 32 pixels: the logo panel's icon
    Title,        // 216 x 15 bitmap
    Logo,         // 138 x 138 bitmap
    Caution,      // 16-pixel marks
    Key,
    Error,
    SortDown,  // header icons of a sorted column, on &HC0C0C0
    SortUp,
    HandCursor,  // 32 x 32, hot spot 12, 5
};

// Icon group 9901 (the product icon of the About box) and the link strings 9901 (web) and 9902 (mail).
constexpr int32_t ProductIconGroup = 9901;
constexpr int32_t WebLinkString = 9901;
constexpr int32_t MailLinkString = 9902;

// A new picture object of the resource.
rt::ObjPtr<platform::gdi::StdPicture> Picture(PictureId id);
// The resource's handle, kept for the life of the program (forms show what the caller keeps alive).
HICON Icon(PictureId id);
HBITMAP Bitmap(PictureId id);
// LoadResPicture: an icon group by number or a bitmap by name; 326 "Resource with identifier not found"
// for what the program does not carry ("COMPANYLOGO" and "WATERMARK" are optional and not shipped).
rt::ObjPtr<platform::gdi::StdPicture> LoadResPicture(const rt::Variant& ID, int32_t Format);
// LoadResString: 326 for a number the table does not hold.
std::string LoadResString(int32_t ID);
// A standard font object, as a variant for stored settings.
rt::Variant Font(const std::string& name, double size);

constexpr int32_t vbResBitmap = 0;
constexpr int32_t vbResIcon = 1;
constexpr int32_t vbResCursor = 2;

namespace detail {
struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    size_t size;
};
extern const EmbeddedFile Files[];
}  // namespace detail

}  // namespace MarlopResources
