// Image lists: pictures kept as images with transparency, keyed, scaled to the list's size.
#include "forms/ImageList.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "forms/Internal.h"
#include "gdi/gdi.h"
#include "rt/Error.h"

namespace forms {

namespace {

// A bitmap's pixels, those of the mask colour made transparent.
QImage BitmapToImage(const platform::gdi::PixelView& view, QRgb mask) {
    // Straight from the bitmap's words into the list's format, in one pass: the image lists of a window
    // with many entries are built here.
    if (!view.pixels) return {};
    QImage image(view.width, view.height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    // Rows of both are whole words without padding; the loops have no branch, so they vectorise.
    const size_t count = static_cast<size_t>(view.width) * static_cast<size_t>(view.height);
    const uint32_t* from = view.pixels;
    auto* to = reinterpret_cast<uint32_t*>(image.bits());
    const uint32_t key = mask | 0xFF000000u;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pixel = from[i] | 0xFF000000u;
        to[i] = pixel == key ? 0u : pixel;
    }
    return image;
}

// A bitmap picture of the given size whose rows `write(y, row)` fills whole, straight in the bitmap's own
// 0xFFRRGGBB words: a window builds a few of these per entry. An empty image gives the platform's 1x1.
template <class WriteRow>
rt::ObjPtr<platform::gdi::StdPicture> PictureOf(int width, int height, WriteRow write) {
    if (width <= 0 || height <= 0)
        return platform::gdi::StdPicture::FromBitmap(CreateBitmap(width, height, 1, 32, nullptr), true);
    HBITMAP bitmap = platform::gdi::CreateUnsetBitmap(width, height);
    const auto view = platform::gdi::BitmapPixels(bitmap);
    if (view.pixels)
        for (int y = 0; y < height; ++y) write(y, view.pixels + static_cast<size_t>(y) * (view.stride / 4));
    return platform::gdi::StdPicture::FromBitmap(bitmap, true);
}

// A picture's word for an image pixel: transparent pixels take the mask colour.
// (An alpha of 128 or more is a word of 0x80000000 or more: a select, not a branch, so the loops vectorise.)
inline uint32_t PictureWord(QRgb pixel, QRgb mask) {
    return (pixel < 0x80000000u ? mask : pixel) | 0xFF000000u;
}

// An image as a bitmap picture, its transparent pixels in the mask colour.
rt::ObjPtr<platform::gdi::StdPicture> ToPicture(const QImage& picture, QRgb mask) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    return PictureOf(image.width(), image.height(), [&](int y, uint32_t* to) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) to[x] = PictureWord(line[x], mask);
    });
}

[[noreturn]] void RaiseNotFound() {
    rt::Raise(errElementNotFound, "", "Element not found");
}

[[noreturn]] void RaiseOutOfBounds() {
    rt::Raise(errIndexOutOfBounds, "", "Index out of bounds");
}

}  // namespace

// A picture's pixels as its bitmap held them, and the image they became in the list. A window adds the
// same few pictures again and again (one icon for many entries, the same overlay of it), and those share
// one image instead of being converted and stored once per entry.
struct Converted {
    int width = 0, height = 0;
    std::vector<uint32_t> words;    // row after row, no padding
    std::optional<QRgb> imageMask;  // the mask the image was made with; unset: no image yet
    QImage image;

    bool Holds(const platform::gdi::PixelView& view) const {
        return view.width == width && view.height == height &&
               std::memcmp(view.pixels, words.data(), words.size() * sizeof(uint32_t)) == 0;
    }
};

// The image of a bitmap, shared with an earlier identical picture when the bitmap is one the list saw
// recently (by handle, its pixels compared in full, so a bitmap drawn on since is converted afresh).
// Overlays handed out are known apart, by their composed pixels, while their bitmaps are not made.
class PictureMemory {
  public:
    std::shared_ptr<Converted> Find(HBITMAP bitmap, const platform::gdi::PixelView& view) const {
        for (const auto& [handle, entry] : mAdded)
            if (handle == bitmap && entry) return entry->Holds(view) ? entry : nullptr;
        return nullptr;
    }
    void Added(HBITMAP bitmap, std::shared_ptr<Converted> entry) {
        // A handle is used again once its bitmap is deleted: the newer picture replaces the older.
        for (auto& slot : mAdded)
            if (slot.first == bitmap) {
                slot.second = std::move(entry);
                return;
            }
        mAdded[mNextAdded] = {bitmap, std::move(entry)};
        mNextAdded = (mNextAdded + 1) % mAdded.size();
    }
    void HandedOut(const std::shared_ptr<Converted>& entry) {
        for (const auto& held : mHanded)
            if (held == entry) return;
        mHanded[mNextHanded] = entry;
        mNextHanded = (mNextHanded + 1) % mHanded.size();
    }
    std::shared_ptr<Converted> Handed(const void* source) const {
        for (const auto& held : mHanded)
            if (held && held.get() == source) return held;
        return nullptr;
    }
    // Overlays by the contents of their two images (a QImage's cache key changes with its pixels).
    std::shared_ptr<Converted>& Overlay(qint64 base, qint64 over, QRgb mask) {
        if (mOverlays.size() >= kOverlays) mOverlays.clear();
        return mOverlays[{base, over, mask}];
    }

  private:
    static constexpr size_t kOverlays = 256;
    // The last few of each, oldest replaced first.
    std::array<std::pair<HBITMAP, std::shared_ptr<Converted>>, 32> mAdded{};
    std::array<std::shared_ptr<Converted>, 8> mHanded{};
    size_t mNextAdded = 0, mNextHanded = 0;
    std::map<std::tuple<qint64, qint64, QRgb>, std::shared_ptr<Converted>> mOverlays;
};

// The image a picture becomes in a list with the given mask, made once per mask.
const QImage& ImageOf(Converted& picture, OLE_COLOR maskColour) {
    const QRgb mask = ToQColor(maskColour).rgb();
    if (picture.imageMask != mask) {
        picture.image =
            BitmapToImage({picture.width, picture.height, 32, picture.width * 4, picture.words.data()}, mask);
        picture.imageMask = mask;
    }
    if (picture.image.isNull()) rt::Raise(481, "", "Invalid picture");
    return picture.image;
}

struct ImageList::State {
    PictureMemory memory;
    std::vector<rt::ObjPtr<ListImage>> items;
    std::vector<QImage> images;
    // Each made when first shown: a list often holds variants of an image that only some windows show.
    std::vector<std::optional<QPixmap>> pixmaps;
    std::unordered_map<std::string, ListImage*> keys;  // images by key, for lookups at every row painted
    int32_t width = 0, height = 0;
    OLE_COLOR maskColour = 0xC0C0C0;
};

// ---- ListImage ----

int32_t ListImage::Index() const {
    if (!mOwner) rt::Raise(errControlDeleted, "", "Control has been deleted");
    return mIndex;
}

rt::ObjPtr<platform::gdi::StdPicture> ListImage::Picture() const {
    const QImage* image = mOwner->Image(Index() - 1);
    return ToPicture(*image, ToQColor(mOwner->MaskColor()).rgb());
}

const rt::ClassInfo& ListImage::GetClass() const {
    static const rt::ClassInfo info("IImage", {});
    return info;
}

// ---- ListImages ----

rt::ObjPtr<ListImage> ListImages::Add(const rt::Variant& Index, const std::string& Key,
                                      const rt::ObjPtr<platform::gdi::StdPicture>& Picture) {
    if (!Picture || Picture->Type() == 0) rt::Raise(481, "", "Invalid picture");
    if (const void* source = Picture->DeferredSource()) {
        mOwner.Ensure();
        const ImageList::State& s = *mOwner.mList;
        if (std::shared_ptr<Converted> entry = s.memory.Handed(source))
            return mOwner.AddImage(Index, Key, ImageOf(*entry, s.maskColour));
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(Picture->Handle()));
    if (Picture->Type() == platform::gdi::kPictureIcon) return Add(Index, Key, static_cast<HICON>(handle));
    return Add(Index, Key, static_cast<HBITMAP>(handle));
}

rt::ObjPtr<ListImage> ListImages::Add(const rt::Variant& Index, const std::string& Key, HBITMAP Picture) {
    mOwner.Ensure();
    ImageList::State& s = *mOwner.mList;
    const auto view = platform::gdi::BitmapPixels(Picture);
    if (!view.pixels || view.width <= 0 || view.height <= 0) rt::Raise(481, "", "Invalid picture");
    std::shared_ptr<Converted> entry = s.memory.Find(Picture, view);
    if (!entry) {
        entry = std::make_shared<Converted>();
        entry->width = view.width;
        entry->height = view.height;
        entry->words.assign(view.pixels, view.pixels + size_t(view.width) * size_t(view.height));
        s.memory.Added(Picture, entry);
    }
    return mOwner.AddImage(Index, Key, ImageOf(*entry, s.maskColour));
}

rt::ObjPtr<ListImage> ListImages::Add(const rt::Variant& Index, const std::string& Key, HICON Picture) {
    mOwner.Ensure();
    QImage image = IconImage(Picture);
    if (image.isNull()) rt::Raise(481, "", "Invalid picture");
    return mOwner.AddImage(Index, Key, image);
}

// ---- ImageList ----

ImageList::ImageList(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::ImageList, std::move(name), index), mList(std::make_unique<State>()) {}

ImageList::~ImageList() {
    for (auto& item : mList->items) item->mOwner = nullptr;
}

QWidget* ImageList::CreateWidget(QWidget*) {
    for (auto& item : mList->items) item->mOwner = nullptr;
    mList = std::make_unique<State>();
    return nullptr;
}

void ImageList::Ensure() {
    LiveWidget();
}

rt::ObjPtr<ListImage> ImageList::AddImage(const rt::Variant& index, const std::string& key,
                                          const QImage& image) {
    State& s = *mList;
    size_t position = s.items.size();
    if (!index.IsMissing() && !index.IsEmpty()) {
        const int32_t i = index.AsLong();
        if (i < 1 || static_cast<size_t>(i) > s.items.size() + 1) RaiseOutOfBounds();
        position = static_cast<size_t>(i) - 1;
    }
    if (!key.empty() && s.keys.count(key)) rt::Raise(errKeyNotUnique, "", "Key is not unique in collection");
    if (s.width == 0 || s.height == 0) {
        s.width = image.width();
        s.height = image.height();
    }
    auto item = rt::New<ListImage>();
    item->mOwner = this;
    item->mKey = key;
    s.items.insert(s.items.begin() + static_cast<ptrdiff_t>(position), item);
    s.images.insert(s.images.begin() + static_cast<ptrdiff_t>(position),
                    image.size() == QSize(s.width, s.height)
                        ? image
                        : image.scaled(s.width, s.height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    s.pixmaps.clear();
    for (size_t i = position; i < s.items.size(); ++i) s.items[i]->mIndex = static_cast<int32_t>(i) + 1;
    if (!key.empty()) s.keys.emplace(key, item.Get());
    return item;
}

int32_t ImageList::Find(const rt::Variant& IndexOrKey) {
    Ensure();
    const State& s = *mList;
    if (IndexOrKey.Kind() == rt::vbString) {
        const auto found = s.keys.find(IndexOrKey.AsString());
        return found == s.keys.end() ? -1 : found->second->mIndex - 1;
    }
    const int32_t index = IndexOrKey.AsLong();
    return index < 1 || static_cast<size_t>(index) > s.items.size() ? -1 : index - 1;
}

int32_t ImageList::PositionOf(const rt::Variant& IndexOrKey) {
    const int32_t position = Find(IndexOrKey);
    if (position >= 0) return position;
    if (IndexOrKey.Kind() == rt::vbString) RaiseNotFound();
    RaiseOutOfBounds();
}

const QImage* ImageList::Image(int32_t position) {
    if (position < 0 || static_cast<size_t>(position) >= mList->images.size()) return nullptr;
    return &mList->images[static_cast<size_t>(position)];
}

const QPixmap* ImageList::Pixmap(int32_t position) {
    State& s = *mList;
    if (position < 0 || static_cast<size_t>(position) >= s.images.size()) return nullptr;
    if (s.pixmaps.size() != s.images.size()) {
        s.pixmaps.clear();
        s.pixmaps.resize(s.images.size());
    }
    std::optional<QPixmap>& pixmap = s.pixmaps[static_cast<size_t>(position)];
    if (!pixmap) pixmap = QPixmap::fromImage(s.images[static_cast<size_t>(position)]);
    return &*pixmap;
}

int32_t ImageList::ImageWidth() {
    Ensure();
    return mList->width;
}

int32_t ImageList::ImageHeight() {
    Ensure();
    return mList->height;
}

void ImageList::SetImageWidth(int32_t pixels) {
    Ensure();
    Resize(pixels, mList->height ? mList->height : pixels);
}

void ImageList::SetImageHeight(int32_t pixels) {
    Ensure();
    Resize(mList->width ? mList->width : pixels, pixels);
}

void ImageList::Resize(int32_t width, int32_t height) {
    if (width < 1 || width > 256 || height < 1 || height > 256) rt::Raise(rt::errInvalidPropertyValue);
    mList->width = width;
    mList->height = height;
    for (QImage& image : mList->images) image = image.scaled(width, height);
    mList->pixmaps.clear();
}

OLE_COLOR ImageList::MaskColor() {
    Ensure();
    return mList->maskColour;
}

void ImageList::SetMaskColor(OLE_COLOR colour) {
    Ensure();
    ToQColor(colour);  // 380 for an invalid colour
    mList->maskColour = colour;
}

rt::ObjPtr<platform::gdi::StdPicture> ImageList::Overlay(const rt::Variant& Key1, const rt::Variant& Key2) {
    State& s = *mList;
    const QImage& first = s.images[static_cast<size_t>(PositionOf(Key1))];
    const QImage& second = s.images[static_cast<size_t>(PositionOf(Key2))];
    const QRgb mask = ToQColor(s.maskColour).rgb();
    // A window overlays the same marks on the same few icons for each of its entries: each pair is
    // composed once, and each picture handed out is a fresh bitmap of it that the caller owns.
    std::shared_ptr<Converted>& composed = s.memory.Overlay(first.cacheKey(), second.cacheKey(), mask);
    if (!composed) {
        const QImage base = first.convertToFormat(QImage::Format_ARGB32);
        const QImage over = second.convertToFormat(QImage::Format_ARGB32);
        const int width = base.width(), height = base.height();
        const int overWidth = std::min(width, over.width()), overHeight = std::min(height, over.height());
        composed = std::make_shared<Converted>();
        composed->width = width;
        composed->height = height;
        composed->words.resize(size_t(std::max(width, 0)) * size_t(std::max(height, 0)));
        for (int y = 0; y < height; ++y) {
            uint32_t* to = composed->words.data() + size_t(y) * size_t(width);
            const auto* under = reinterpret_cast<const QRgb*>(base.constScanLine(y));
            int x = 0;
            if (y < overHeight) {
                const auto* top = reinterpret_cast<const QRgb*>(over.constScanLine(y));
                for (; x < overWidth; ++x)
                    to[x] = PictureWord(top[x] >= 0x80000000u ? top[x] : under[x], mask);
            }
            for (; x < width; ++x) to[x] = PictureWord(under[x], mask);
        }
    }
    // Its bitmap is made only if someone asks for the handle: added to a list, the composed pixels are
    // taken as they are.
    const std::shared_ptr<Converted> entry = composed;
    s.memory.HandedOut(entry);
    return platform::gdi::StdPicture::Deferred(
        entry->width, entry->height,
        [entry] {
            HBITMAP bitmap = platform::gdi::CreateUnsetBitmap(entry->width, entry->height);
            if (!bitmap) return CreateBitmap(entry->width, entry->height, 1, 32, nullptr);
            // The bitmap's rows are whole words without padding, like the composed ones.
            const auto view = platform::gdi::BitmapPixels(bitmap);
            if (view.pixels)
                std::memcpy(view.pixels, entry->words.data(), entry->words.size() * sizeof(uint32_t));
            return bitmap;
        },
        entry);
}

}  // namespace forms
