#include "errorlib/Pictures.h"

#include "gdi/gdi.h"

#include <map>
#include <utility>

namespace orbalt {

HICON LoadResPicture(const std::string& Name, int Size) {
    static thread_local std::map<std::pair<std::string, int>, HICON> loaded;
    auto found = loaded.find({Name, Size});
    if (found != loaded.end()) return found->second;
    for (size_t i = 0; i < kPictureResourceCount; ++i) {
        const PictureResource& r = kPictureResources[i];
        if (Name != r.Name) continue;
        platform::gdi::LoadedPicture picture;
        if (!platform::gdi::LoadPictureBytes(r.Data, r.Size, Size, picture) || !picture.icon) return nullptr;
        return loaded[{Name, Size}] = picture.icon;
    }
    return nullptr;
}

void ShowPicture(forms::Control& Place, const std::string& Name, int Size) {
    if (HICON icon = LoadResPicture(Name, Size)) Place.SetPicture(icon);
}

void ShowWindowIcon(forms::Form& Window) {
    if (HICON icon = LoadResPicture("report", 32)) Window.SetIcon(icon);
}

}  // namespace orbalt
