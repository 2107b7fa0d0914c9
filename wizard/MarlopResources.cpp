#include "wizard/MarlopResources.h"

#include <gdi/StdFont.h>
#include <gdi/gdi.h>
#include <rt/Error.h>

#include <cstring>
#include <map>

namespace MarlopResources {

namespace {

struct Entry {
    const char* file;
    int size;  // the icon size picked from the file; 0 for bitmaps
};

Entry EntryOf(PictureId id) {
    switch (id) {
        case ProgramIcon:
            return {"marlop.ico", 16};
        case HeaderIcon:
            return {"marlop32.ico", 32};
        case LogoIcon:
            return {"marlop32.ico", 32};
        case Title:
            return {"title.bmp", 0};
        case Logo:
            return {"logo.bmp", 0};
        case Caution:
            return {"caution.ico", 16};
        case Key:
            return {"key.ico", 16};
        case Error:
            return {"error.ico", 16};
        case SortDown:
            return {"sortdown.bmp", 0};
        case SortUp:
            return {"sortup.bmp", 0};
        case HandCursor:
            return {"hand.cur", 32};
    }
    rt::Raise(326);
}

platform::gdi::LoadedPicture Load(const Entry& entry) {
    for (const detail::EmbeddedFile* f = detail::Files; f->name; ++f) {
        if (std::strcmp(f->name, entry.file) != 0) continue;
        platform::gdi::LoadedPicture loaded;
        if (!platform::gdi::LoadPictureBytes(f->data, f->size, entry.size, loaded)) rt::Raise(481);
        return loaded;
    }
    rt::Raise(326);
}

rt::ObjPtr<platform::gdi::StdPicture> Wrap(const platform::gdi::LoadedPicture& loaded) {
    if (loaded.type == platform::gdi::kPictureIcon)
        return platform::gdi::StdPicture::FromIcon(loaded.icon, true);
    return platform::gdi::StdPicture::FromBitmap(loaded.bitmap, true);
}

// Resource strings: caption, target and tool tip joined by "|".
const std::map<int32_t, std::string>& Strings() {
    static const std::map<int32_t, std::string> strings = {
        {WebLinkString, "www.kesmo.example|http://www.kesmo.example/|Visit the Kesmo Software web site"},
        {MailLinkString,
         "support@kesmo.example|mailto:support@kesmo.example?subject=%APP%|"
         "Send e-mail to Kesmo Software technical support"},
    };
    return strings;
}

}  // namespace

rt::ObjPtr<platform::gdi::StdPicture> Picture(PictureId id) {
    return Wrap(Load(EntryOf(id)));
}

HICON Icon(PictureId id) {
    static std::map<PictureId, HICON> kept;
    auto found = kept.find(id);
    if (found != kept.end()) return found->second;
    platform::gdi::LoadedPicture loaded = Load(EntryOf(id));
    if (loaded.type != platform::gdi::kPictureIcon) rt::Raise(481);
    return kept[id] = loaded.icon;
}

HBITMAP Bitmap(PictureId id) {
    static std::map<PictureId, HBITMAP> kept;
    auto found = kept.find(id);
    if (found != kept.end()) return found->second;
    platform::gdi::LoadedPicture loaded = Load(EntryOf(id));
    if (loaded.type != platform::gdi::kPictureBitmap) rt::Raise(481);
    return kept[id] = loaded.bitmap;
}

rt::ObjPtr<platform::gdi::StdPicture> LoadResPicture(const rt::Variant& ID, int32_t Format) {
    if (Format == vbResIcon && ID.IsNumeric() && ID.AsLong() == ProductIconGroup) return Picture(HeaderIcon);
    rt::Raise(326);
}

std::string LoadResString(int32_t ID) {
    auto found = Strings().find(ID);
    if (found == Strings().end()) rt::Raise(326);
    return found->second;
}

rt::Variant Font(const std::string& name, double size) {
    auto font = rt::New<platform::gdi::StdFont>();
    font->SetName(name);
    font->SetSize(size);
    return font.ToVariant();
}

}  // namespace MarlopResources
