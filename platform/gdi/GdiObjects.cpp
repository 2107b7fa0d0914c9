// Handle table, object creation and deletion, device contexts and their attributes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "gdi/GdiState.h"
#include "gdi/GdiTestHooks.h"
#include "gdi/gdi.h"

namespace {
// Makes an Object with every member defaulted except `kind`; callers fill in only the member that
// kind uses, and the other members stay unused.
std::shared_ptr<platform::gdi::detail::Object> NewKind(platform::gdi::detail::Kind kind) {
    auto obj = std::make_shared<platform::gdi::detail::Object>();
    obj->kind = kind;
    return obj;
}
}  // namespace

namespace platform::gdi::detail {
namespace {

// The handle table. Numbers map to their objects, `next` is the next number to try, `stock` holds
// the lazily made stock handles, and `windowResolver` is what GetDC asks for a window's bitmap.
struct Table {
    std::unordered_map<uint32_t, std::shared_ptr<Object>> objects;
    // Start well above the small numbers that stand for system-colour brushes (COLOR_* + 1).
    uint32_t next = 0x1000;
    // One slot for each stock index 0 through 17; StockHandle gives null for any index outside
    // that range.
    std::vector<void*> stock = std::vector<void*>(18, nullptr);
    std::function<HBITMAP(HWND)> windowResolver;
};

Table& T() {
    static Table* table = new Table;  // never destroyed: handles may be released from static destructors
    return *table;
}

// Builds the object for one stock index and inserts it. An index with no case gives null, so its
// slot stays null and each later request tries again. The `stock` mark keeps DeleteObject from
// erasing the object and SelectObject from tracking which DC holds it.
void* MakeStock(int index) {
    std::shared_ptr<Object> obj;
    auto brush = [&](UINT style, COLORREF c) {
        obj = NewKind(Kind::Brush);
        obj->brush.style = style;
        obj->brush.color = c;
    };
    auto pen = [&](int style, COLORREF c) {
        obj = NewKind(Kind::Pen);
        obj->pen.style = style;
        obj->pen.color = c;
    };
    auto font = [&](const char* face, LONG height, bool fixed) {
        obj = NewKind(Kind::Font);
        obj->font.lfHeight = height;
        obj->font.lfWeight = FW_NORMAL;
        obj->font.lfPitchAndFamily = fixed ? FIXED_PITCH : VARIABLE_PITCH;
        // Copies at most LF_FACESIZE - 1 bytes; the last byte stays zero from the object's
        // value-initialised `font`, so the name is always terminated.
        std::strncpy(obj->font.lfFaceName, face, LF_FACESIZE - 1);
    };
    switch (index) {
        case WHITE_BRUSH:
            brush(BS_SOLID, 0xFFFFFF);
            break;
        case LTGRAY_BRUSH:
            brush(BS_SOLID, 0xC0C0C0);
            break;
        case GRAY_BRUSH:
            brush(BS_SOLID, 0x808080);
            break;
        case DKGRAY_BRUSH:
            brush(BS_SOLID, 0x404040);
            break;
        case BLACK_BRUSH:
            brush(BS_SOLID, 0x000000);
            break;
        case NULL_BRUSH:
            brush(BS_NULL, 0);
            break;
        case WHITE_PEN:
            pen(PS_SOLID, 0xFFFFFF);
            break;
        case BLACK_PEN:
            pen(PS_SOLID, 0x000000);
            break;
        case NULL_PEN:
            pen(PS_NULL, 0);
            break;
        // These three indices share one description, but each slot gets its own object and handle.
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            font("Courier New", -13, true);
            break;
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
            font("System", -13, false);
            break;
        case DEFAULT_GUI_FONT:
            font("MS Shell Dlg", -11, false);
            break;
        case DEFAULT_PALETTE:
            obj = NewKind(Kind::Palette);
            break;
        default:
            return nullptr;
    }
    obj->stock = true;
    return Insert(obj);
}

}  // namespace

// Recursive because entry points call other locking entry points while they hold it; for example,
// CreateBitmapIndirect calls CreateBitmap and CreateBitmap calls NewBitmapHandle. Like the table,
// it is never destroyed.
std::recursive_mutex& Mutex() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

// Checks run in order: the ratio is clamped, then the logical sides, then the device sides, then
// the bytes at 4 a pixel whatever the bpp. An 8192x8192 bitmap needs exactly 256 MiB and passes;
// 16384x16384 needs 1 GiB and gives null.
std::shared_ptr<BitmapData> MakeBitmapData(int width, int height, int bpp, bool fill, double ratio) {
    // Screens go up to a few device pixels a logical pixel; below 1 a logical pixel could vanish.
    ratio = std::isfinite(ratio) ? std::clamp(ratio, 1.0, 8.0) : 1.0;
    // Sides are checked before DeviceEdge runs, so it never sees a negative or oversized side.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    const int64_t deviceWidth = DeviceEdge(width, ratio), deviceHeight = DeviceEdge(height, ratio);
    if (deviceWidth > kMaxSide || deviceHeight > kMaxSide) return nullptr;
    // The product is taken in 64 bits because 16384 * 16384 * 4 does not fit in 32.
    if (uint64_t(deviceWidth) * uint64_t(deviceHeight) * 4u > kMaxBytes) return nullptr;
    auto bmp = std::make_shared<BitmapData>();
    bmp->width = int(deviceWidth);
    bmp->height = int(deviceHeight);
    bmp->ratio = ratio;
    bmp->logicalWidth = width;
    bmp->logicalHeight = height;
    // Any bpp other than 1 becomes 32.
    bmp->bpp = bpp == 1 ? 1 : 32;
    // A new bitmap is black, as the platform's uninitialised bitmaps are in practice.
    bmp->Allocate(size_t(deviceWidth) * size_t(deviceHeight), !fill);
    if (fill) bmp->Fill(kBlack);
    return bmp;
}

// `exposed_` is not copied, so the copy starts unexposed and its Fill records a colour again
// instead of writing pixels.
BitmapData::BitmapData(const BitmapData& other)
    : width(other.width),
      height(other.height),
      bpp(other.bpp),
      selectedIn(other.selectedIn),
      ratio(other.ratio),
      logicalWidth(other.logicalWidth),
      logicalHeight(other.logicalHeight) {
    if (other.solid_) {
        Allocate(other.px_.size(), false);
        Fill(other.solidValue_);
    } else {
        px_ = other.px_;
    }
}

// Existing elements survive the resize and new ones stay unset. Clearing `solid_` stops a later
// read from overwriting the pixels with an old colour.
void BitmapData::Allocate(size_t count, bool populate) {
    px_.resize(count);
    solid_ = false;
    if (populate) PopulatePixels(px_.data(), count * sizeof(uint32_t));
}

// Const so that `data() const` can call it; `px_` and `solid_` are mutable for this reason. It
// writes the recorded colour into every pixel, and afterwards reads go straight to memory.
void BitmapData::WriteOutNow() const {
    PopulatePixels(px_.data(), px_.size() * sizeof(uint32_t));
    FillPixels(px_.data(), px_.size(), solidValue_);
    solid_ = false;
}

// Once a caller holds the pixel pointer from BitmapPixels, the colour has to land in memory at
// once. Otherwise only the colour is recorded and `px_` is left as it was until the next read.
void BitmapData::Fill(uint32_t value) {
    if (exposed_) return FillPixels(px_.data(), px_.size(), value);
    solid_ = true;
    solidValue_ = value;
}

// The box must lie inside the bitmap; no bounds are checked. Take a white 10x10 solid bitmap and
// FillBox(0, 0, 5, 10, black): `data()` first writes all 100 pixels white, then each of the 10
// rows gets 5 black pixels.
void BitmapData::FillBox(int x0, int y0, int x1, int y1, uint32_t value) {
    if (x0 >= x1 || y0 >= y1) return;
    if (solid_ && value == solidValue_) return;
    // A box covering the whole bitmap keeps or makes the bitmap solid instead of writing its
    // pixels.
    if (x0 == 0 && y0 == 0 && x1 == width && y1 == height) return Fill(value);
    uint32_t* pixels = data();
    for (int row = y0; row < y1; ++row)
        FillPixels(pixels + size_t(row) * size_t(width) + size_t(x0), size_t(x1 - x0), value);
}

// Rows are rounded up to whole bytes, so a width of 10 gives a stride of (10 + 7) / 8 = 2. The
// byte limit is still checked at 4 bytes a pixel, as for bitmaps. Zeroed bits read as black.
std::shared_ptr<MaskBits> MakeMask(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    if (uint64_t(width) * uint64_t(height) * 4u > kMaxBytes) return nullptr;
    auto mask = std::make_shared<MaskBits>();
    mask->width = width;
    mask->height = height;
    mask->stride = (size_t(width) + 7) / 8;
    mask->bits.assign(mask->stride * size_t(height), 0);
    return mask;
}

// Walks device pixels. Reading through `at` writes out a solid bitmap first.
std::shared_ptr<MaskBits> MaskOf(const BitmapData& bitmap) {
    auto mask = MakeMask(bitmap.width, bitmap.height);
    if (!mask) return nullptr;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            const uint32_t v = bitmap.at(x, y);
            // A 1-bpp pixel counts as white only if it is exactly kWhite. A 32-bpp grey 0x80 sums
            // to 384 > 382 and becomes white; 0x7F sums to 381 and becomes black.
            mask->set(x, y, (bitmap.bpp == 1 ? v : NearestMono(ToColorRef(v))) == kWhite);
        }
    return mask;
}

std::shared_ptr<BitmapData> BitmapOf(const MaskBits& mask) {
    // Starts as a black solid bitmap at ratio 1; the first `at` writes it out.
    auto bitmap = MakeBitmapData(mask.width, mask.height, 1);
    if (!bitmap) return nullptr;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) bitmap->at(x, y) = mask.get(x, y) ? kWhite : kBlack;
    return bitmap;
}

// Only the low 32 bits are kept. Anything above 0x7FFFFFFF becomes 0, and 0 finds no object, so
// such a handle is never valid.
uint32_t HandleNumber(const void* h) {
    uint32_t n = uint32_t(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu);
    return n > 0x7FFFFFFFu ? 0 : n;
}

// Callers hold Mutex(). The handle is the table number itself cast to a pointer, and numbers still
// in use are skipped.
void* Insert(std::shared_ptr<Object> obj) {
    Table& t = T();
    for (;;) {
        uint32_t n = t.next;
        // Wraps so numbers stay within HandleNumber's range: after 0x7FFFFFFF is handed out, the
        // next one tried is 0x1000.
        t.next = t.next >= 0x7FFFFFFFu ? 0x1000 : t.next + 1;
        if (!t.objects.count(n)) {
            t.objects.emplace(n, std::move(obj));
            return reinterpret_cast<void*>(uintptr_t(n));
        }
    }
}

namespace {
// Unlike FindAny, this leaves any text painter open. TextSurface relies on that, and Erase ends
// the painter itself.
Object* Lookup(const void* h) {
    uint32_t n = HandleNumber(h);
    if (!n) return nullptr;
    auto it = T().objects.find(n);
    return it == T().objects.end() ? nullptr : it->second.get();
}

// The bitmap a handle stands for, or the one a DC holds.
const BitmapData* BitmapBehind(const Object* o) {
    if (!o) return nullptr;
    if (o->kind == Kind::Bitmap) return o->bitmap.get();
    if (o->kind != Kind::DC) return nullptr;
    // A DC stores its bitmap as a number, which has to be turned back into a handle to look it up.
    const Object* b = Lookup(reinterpret_cast<void*>(uintptr_t(o->dc.bitmap)));
    return b && b->kind == Kind::Bitmap ? b->bitmap.get() : nullptr;
}
}  // namespace

// Ends the text painter only when the handle itself is a bitmap. Finding a DC does not end the
// painter on that DC's bitmap.
Object* FindAny(const void* h) {
    Object* o = Lookup(h);
    if (o && o->kind == Kind::Bitmap) EndTextPainterOn(o->bitmap.get());
    return o;
}

// Returns shared ownership, so the text code can keep the bitmap alive after its handle is erased.
std::shared_ptr<BitmapData> TextSurface(DC& dc) {
    Object* o = Lookup(reinterpret_cast<void*>(uintptr_t(dc.bitmap)));
    return o && o->kind == Kind::Bitmap ? o->bitmap : nullptr;
}

// The painter is ended even when the kind does not match, for example when a bitmap handle is
// looked up as a brush.
Object* Find(const void* h, Kind kind) {
    Object* o = FindAny(h);
    return o && o->kind == kind ? o : nullptr;
}

// Ends the painter on the bitmap, or on the bitmap a DC holds, before the entry goes. Dropping the
// entry frees the object only if nothing else still shares it.
void Erase(const void* h) {
    EndTextPainterOn(BitmapBehind(Lookup(h)));
    T().objects.erase(HandleNumber(h));
}

// Made on first request and then kept. Stock objects are never erased, because DeleteObject
// returns early for them.
void* StockHandle(int index) {
    if (index < 0 || index >= int(T().stock.size())) return nullptr;
    void*& slot = T().stock[size_t(index)];
    if (!slot) slot = MakeStock(index);
    return slot;
}

Object* Stock(int index) {
    return FindAny(StockHandle(index));
}

DC* FindDC(HDC hdc) {
    Object* o = Find(hdc, Kind::DC);
    return o ? &o->dc : nullptr;
}

BitmapData* Surface(DC& dc) {
    Object* o = FindAny(reinterpret_cast<void*>(uintptr_t(dc.bitmap)));
    return o && o->kind == Kind::Bitmap ? o->bitmap.get() : nullptr;
}

// Falls back to the stock white brush when the number no longer names a brush, for instance after
// a selected brush was deleted. SelectedPen and SelectedFont fall back the same way.
const Brush* SelectedBrush(DC& dc) {
    Object* o = Find(reinterpret_cast<void*>(uintptr_t(dc.brush)), Kind::Brush);
    if (!o) o = Stock(WHITE_BRUSH);
    return &o->brush;
}

const Pen* SelectedPen(DC& dc) {
    Object* o = Find(reinterpret_cast<void*>(uintptr_t(dc.pen)), Kind::Pen);
    if (!o) o = Stock(BLACK_PEN);
    return &o->pen;
}

const LOGFONTA& SelectedFont(DC& dc) {
    Object* o = Find(reinterpret_cast<void*>(uintptr_t(dc.font)), Kind::Font);
    if (!o) o = Stock(SYSTEM_FONT);
    return o->font;
}

}  // namespace platform::gdi::detail

using namespace platform::gdi::detail;

namespace {

// Converts handles to the 32-bit numbers DC fields store; Ptr converts them back.
uint32_t Num(const void* h) {
    return HandleNumber(h);
}
void* Ptr(uint32_t n) {
    return reinterpret_cast<void*>(uintptr_t(n));
}

// The default bitmap of a new memory DC: 1x1 monochrome, shared, never deleted.
uint32_t DefaultBitmap() {
    // Created on first use, and again if its entry has disappeared. Being stock, it is never
    // deleted and never marked as held by a DC, so every new memory DC can share it.
    static uint32_t handle = 0;
    if (!handle || !FindAny(Ptr(handle))) {
        auto obj = NewKind(Kind::Bitmap);
        obj->stock = true;
        obj->bitmap = MakeBitmapData(1, 1, 1);
        handle = Num(Insert(obj));
    }
    return handle;
}

// A new DC starts with the white brush, black pen, system font and default palette. Its bitmap
// number stays 0 until a caller sets it.
HDC NewDC(bool screen) {
    auto obj = NewKind(Kind::DC);
    DC& dc = obj->dc;
    dc.screen = screen;
    dc.brush = Num(StockHandle(WHITE_BRUSH));
    dc.pen = Num(StockHandle(BLACK_PEN));
    dc.font = Num(StockHandle(SYSTEM_FONT));
    dc.palette = Num(StockHandle(DEFAULT_PALETTE));
    return static_cast<HDC>(Insert(obj));
}

// Clears the holder mark so the bitmap can be deleted or selected elsewhere; stock bitmaps never
// carry one. Going through Find also ends its painter.
void ReleaseSurface(DC& dc) {
    Object* b = Find(Ptr(dc.bitmap), Kind::Bitmap);
    if (b && !b->stock) b->bitmap->selectedIn = 0;
}

// Called with the lock already held; NewBitmapHandle takes it again. Null data gives a null
// handle.
HBITMAP NewBitmap(std::shared_ptr<BitmapData> data) {
    return NewBitmapHandle(std::move(data));
}

// Rows of the platform's device-dependent layout are padded to 16 bits.
int WidthBytes(int width, int bpp) {
    // For example, width 10 at 1 bpp gives (10 + 15) / 16 * 2 = 2 bytes, width 17 at 1 bpp gives
    // 4, and width 3 at 32 bpp gives 12. The 64-bit product avoids overflow.
    return int(((int64_t(width) * bpp + 15) / 16) * 2);
}

}  // namespace

namespace platform::gdi {

// A failed MakeBitmapData arrives here as null, so callers can pass its result straight in.
HBITMAP detail::NewBitmapHandle(std::shared_ptr<BitmapData> data) {
    Lock lock(Mutex());
    if (!data) return nullptr;
    auto obj = NewKind(Kind::Bitmap);
    obj->bitmap = std::move(data);
    return static_cast<HBITMAP>(Insert(obj));
}

// An icon needs a mask; its width and height are read from it.
HICON detail::NewIconHandle(Icon icon) {
    Lock lock(Mutex());
    if (!icon.mask) return nullptr;
    auto obj = NewKind(Kind::Icon);
    obj->icon = std::move(icon);
    return static_cast<HICON>(Insert(obj));
}

// The pixels start unset, so the caller must write every one before the bitmap is used.
HBITMAP CreateUnsetBitmap(int width, int height, double ratio) {
    Lock lock(Mutex());
    auto data = MakeBitmapData(width, height, 32, false, ratio);
    return data ? NewBitmap(std::move(data)) : nullptr;
}

// The top byte is forced opaque, so 0x00123456 is stored as 0xFF123456. The bitmap stays solid
// until a pixel is read.
HBITMAP CreateFilledBitmap(int width, int height, double ratio, uint32_t pixel) {
    Lock lock(Mutex());
    auto data = MakeBitmapData(width, height, 32, true, ratio);
    if (!data) return nullptr;
    data->Fill(pixel | kBlack);
    return NewBitmap(std::move(data));
}

// True only while the bitmap is still an unwritten solid colour. Once written out it returns false
// even if every pixel matches, and `pixel` is left untouched.
bool SolidPixel(HBITMAP bitmap, uint32_t& pixel) {
    Lock lock(Mutex());
    const Object* o = Find(bitmap, Kind::Bitmap);
    const std::optional<uint32_t> solid = o ? o->bitmap->Solid() : std::nullopt;
    if (solid) pixel = *solid;
    return solid.has_value();
}

// A handle that is not a bitmap gives a default view. Expose makes later fills write straight into
// the memory behind `v.pixels`. The stride is 4 bytes a pixel even at 1 bpp, since every pixel is
// held as 32 bits.
PixelView BitmapPixels(HBITMAP bitmap) {
    Lock lock(Mutex());
    PixelView v;
    Object* o = Find(bitmap, Kind::Bitmap);
    if (!o) return v;
    BitmapData& b = *o->bitmap;
    v.width = b.width;
    v.height = b.height;
    v.bpp = b.bpp;
    v.stride = b.width * 4;
    b.Expose();
    v.pixels = b.data();
    v.ratio = b.ratio;
    return v;
}

// GetDC calls the resolver while holding the lock.
void SetWindowBitmapResolver(std::function<HBITMAP(HWND)> resolver) {
    Lock lock(Mutex());
    T().windowResolver = std::move(resolver);
}

// The layer's state, read by the rows and the shapes alike.
namespace {
// A lone flag that orders no other data, hence relaxed loads and stores.
std::atomic<bool> generalOnly{false};
}  // namespace

void UseGeneralDrawingOnly(bool on) {
    generalOnly.store(on, std::memory_order_relaxed);
}

bool detail::GeneralDrawingOnly() {
    return generalOnly.load(std::memory_order_relaxed);
}

}  // namespace platform::gdi

// A null window gives a screen DC with no bitmap. A window's DC needs a resolver whose answer is a
// live bitmap. The bitmap's holder mark is left alone, so it is never tied to one DC.
HDC WINAPI GetDC(HWND hWnd) {
    Lock lock(Mutex());
    if (!hWnd) return NewDC(true);
    if (!T().windowResolver) return nullptr;
    HBITMAP bmp = T().windowResolver(hWnd);
    Object* b = Find(bmp, Kind::Bitmap);
    if (!b) return nullptr;
    HDC hdc = NewDC(false);
    DC* dc = FindDC(hdc);
    dc->window = hWnd;
    dc->bitmap = Num(bmp);  // a window's image may be shared by several of its DCs
    return hdc;
}

// The DC must be released with the window it came from, and a screen DC with a null window. A
// memory DC is refused: with a null window and `screen` false the call returns 0. Nothing is
// released, because a window's bitmap is never marked.
int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    Lock lock(Mutex());
    DC* dc = FindDC(hDC);
    if (!dc || dc->window != hWnd || (!hWnd && !dc->screen)) return 0;
    Erase(hDC);
    return 1;
}

// A null `hdc` is accepted; a non-null one must name a live DC.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
    Lock lock(Mutex());
    if (hdc && !FindDC(hdc)) return nullptr;
    HDC mem = NewDC(false);
    FindDC(mem)->bitmap = DefaultBitmap();
    return mem;
}

// Only memory DCs can be deleted here. Releasing the surface first makes the selected bitmap free
// to delete or select elsewhere.
BOOL WINAPI DeleteDC(HDC hdc) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || dc->screen || dc->window) return FALSE;
    ReleaseSurface(*dc);
    Erase(hdc);
    return TRUE;
}

// A screen DC has no surface, so it yields 32 bpp at ratio 1. Negative sizes give null.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || cx < 0 || cy < 0) return nullptr;
    // Compatible with the DC's current bitmap: a fresh memory DC's 1x1 default makes a monochrome one; a
    // window's image on a screen of a larger ratio makes one of that ratio.
    BitmapData* s = Surface(*dc);
    int bpp = (s && s->bpp == 1) ? 1 : 32;
    // A zero side gives a 1x1 monochrome bitmap at ratio 1, whatever the DC.
    if (cx == 0 || cy == 0) return NewBitmap(MakeBitmapData(1, 1, 1));
    return NewBitmap(MakeBitmapData(cx, cy, bpp, true, s ? s->ratio : 1.0));
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    Lock lock(Mutex());
    // Only one plane at 1 or 32 bpp is accepted.
    if (nPlanes != 1 || (nBitCount != 1 && nBitCount != 32) || nWidth < 0 || nHeight < 0) return nullptr;
    if (nWidth == 0 || nHeight == 0) return NewBitmap(MakeBitmapData(1, 1, 1));
    // Given bits set every pixel.
    auto data = MakeBitmapData(nWidth, nHeight, int(nBitCount), !lpBits);
    if (!data) return nullptr;
    if (lpBits) {
        const uint8_t* bits = static_cast<const uint8_t*>(lpBits);
        size_t stride = size_t(WidthBytes(nWidth, int(nBitCount)));
        for (int y = 0; y < nHeight; ++y) {
            const uint8_t* row = bits + stride * size_t(y);
            for (int x = 0; x < nWidth; ++x) {
                if (nBitCount == 1) {
                    // The most significant bit comes first: x = 10 reads byte 1, bit 7 - 2 = 5.
                    data->at(x, y) = (row[x >> 3] >> (7 - (x & 7))) & 1 ? kWhite : kBlack;
                } else {
                    const uint8_t* p = row + size_t(x) * 4;
                    // Bytes are blue, green, red in that order; the fourth byte is ignored and
                    // alpha is forced opaque.
                    data->at(x, y) = kBlack | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                }
            }
        }
    }
    return NewBitmap(data);
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm) {
    // Checked before locking because nothing shared is read yet.
    if (!pbm || pbm->bmType != 0) return nullptr;
    Lock lock(Mutex());
    // Callers give their own row width; it must cover the platform's padded rows.
    if (pbm->bmBits && pbm->bmWidthBytes < WidthBytes(pbm->bmWidth, pbm->bmBitsPixel)) return nullptr;
    return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    Lock lock(Mutex());
    auto obj = NewKind(Kind::Brush);
    obj->brush.style = BS_SOLID;
    // The top byte of the COLORREF is dropped. The same holds for every colour stored below.
    obj->brush.color = color & 0xFFFFFFu;
    return static_cast<HBRUSH>(Insert(obj));
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    Lock lock(Mutex());
    // Styles outside HS_HORIZONTAL through HS_DIAGCROSS give null.
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return nullptr;
    auto obj = NewKind(Kind::Brush);
    obj->brush.style = BS_HATCHED;
    obj->brush.hatch = iHatch;
    obj->brush.color = color & 0xFFFFFFu;
    return static_cast<HBRUSH>(Insert(obj));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
    Lock lock(Mutex());
    Object* b = Find(hbm, Kind::Bitmap);
    if (!b) return nullptr;
    auto obj = NewKind(Kind::Brush);
    obj->brush.style = BS_PATTERN;
    // The brush keeps its own copy: callers delete the bitmap right after.
    obj->brush.pattern = std::make_shared<BitmapData>(*b->bitmap);
    // The copy sits in no DC, so the mark copied from the source bitmap is cleared.
    obj->brush.pattern->selectedIn = 0;
    return static_cast<HBRUSH>(Insert(obj));
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    Lock lock(Mutex());
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) return nullptr;
    auto obj = NewKind(Kind::Pen);
    obj->pen.style = iStyle;
    // The width is clamped to 1 through 1024, so 0 becomes 1 and 5000 becomes 1024.
    obj->pen.width = cWidth < 1 ? 1 : (cWidth > 1024 ? 1024 : cWidth);
    obj->pen.color = color & 0xFFFFFFu;
    return static_cast<HPEN>(Insert(obj));
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
    if (!lplf) return nullptr;
    Lock lock(Mutex());
    auto obj = NewKind(Kind::Font);
    obj->font = *lplf;
    // Forces a terminator, whatever the caller's face name holds.
    obj->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Insert(obj));
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                         DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                         DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                         LPCSTR pszFaceName) {
    // Zero-initialised, so unnamed fields are 0 and the face name is terminated. This function
    // takes no lock; CreateFontIndirectA does.
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Any nonzero flag becomes 1. The DWORD fields below are truncated to one byte.
    lf.lfItalic = BYTE(bItalic ? 1 : 0);
    lf.lfUnderline = BYTE(bUnderline ? 1 : 0);
    lf.lfStrikeOut = BYTE(bStrikeOut ? 1 : 0);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HPALETTE WINAPI CreateHalftonePalette(HDC hdc) {
    Lock lock(Mutex());
    if (hdc && !FindDC(hdc)) return nullptr;
    // Palettes carry no entries; GetObjectA reports 256 for every one.
    auto obj = NewKind(Kind::Palette);
    return static_cast<HPALETTE>(Insert(obj));
}

HGDIOBJ WINAPI GetStockObject(int i) {
    Lock lock(Mutex());
    return StockHandle(i);
}

// Returns the DC's previous handle of the same kind. Palettes, DCs and icons are refused here;
// SelectPalette handles palettes.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    Object* o = FindAny(h);
    if (!dc || !o) return nullptr;
    uint32_t n = Num(h);
    uint32_t* slot = nullptr;
    switch (o->kind) {
        case Kind::Brush:
            slot = &dc->brush;
            break;
        case Kind::Pen:
            slot = &dc->pen;
            break;
        case Kind::Font:
            slot = &dc->font;
            break;
        case Kind::Bitmap: {
            // Only memory DCs take bitmaps, and a bitmap lives in one DC at a time.
            if (dc->screen || dc->window) return nullptr;
            uint32_t self = Num(hdc);
            // A bitmap held by DC A cannot go into DC B, but selecting it into A again passes.
            if (!o->stock && o->bitmap->selectedIn && o->bitmap->selectedIn != self) return nullptr;
            // The old bitmap is released before the new one is marked, so reselecting the same
            // bitmap clears and then sets its mark.
            ReleaseSurface(*dc);
            if (!o->stock) o->bitmap->selectedIn = self;
            slot = &dc->bitmap;
            break;
        }
        default:
            return nullptr;
    }
    uint32_t old = *slot;
    *slot = n;
    return Ptr(old);
}

// DCs and icons are refused. Stock objects report success but stay. A bitmap held by a DC is
// refused. Brushes, pens and fonts may be deleted while selected, and drawing then falls back to
// stock.
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    Lock lock(Mutex());
    Object* o = FindAny(ho);
    if (!o || o->kind == Kind::DC || o->kind == Kind::Icon) return FALSE;
    if (o->stock) return TRUE;  // stock objects outlive every caller
    if (o->kind == Kind::Bitmap && o->bitmap->selectedIn) return FALSE;
    Erase(ho);
    return TRUE;
}

// A null buffer returns the size needed; a buffer smaller than the record returns 0 and nothing is
// copied.
int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    Lock lock(Mutex());
    Object* o = FindAny(h);
    if (!o) return 0;
    auto give = [&](const void* rec, int size) {
        if (!pv) return size;
        if (c < size) return 0;
        std::memcpy(pv, rec, size_t(size));
        return size;
    };
    switch (o->kind) {
        case Kind::Bitmap: {
            BITMAP bm{};
            // Reports the logical size, not the device pixels held, and the row width is computed
            // from the logical width.
            bm.bmWidth = o->bitmap->logicalWidth;
            bm.bmHeight = o->bitmap->logicalHeight;
            bm.bmBitsPixel = WORD(o->bitmap->bpp);
            bm.bmPlanes = 1;
            bm.bmWidthBytes = WidthBytes(bm.bmWidth, bm.bmBitsPixel);
            return give(&bm, sizeof bm);
        }
        case Kind::Pen: {
            LOGPEN lp{};
            lp.lopnStyle = UINT(o->pen.style);
            lp.lopnWidth.x = o->pen.width;
            lp.lopnColor = o->pen.color;
            return give(&lp, sizeof lp);
        }
        case Kind::Brush: {
            LOGBRUSH lb{};
            lb.lbStyle = o->brush.style;
            lb.lbColor = o->brush.color;
            lb.lbHatch = ULONG_PTR(o->brush.hatch);
            return give(&lb, sizeof lb);
        }
        case Kind::Font:
            return give(&o->font, sizeof o->font);
        case Kind::Palette: {
            WORD entries = 256;
            return give(&entries, sizeof entries);
        }
        default:
            return 0;
    }
}

// The third argument is ignored. The previous palette is returned.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || !Find(hPal, Kind::Palette)) return nullptr;
    uint32_t old = dc->palette;
    dc->palette = Num(hPal);
    return static_cast<HPALETTE>(Ptr(old));
}

UINT WINAPI RealizePalette(HDC hdc) {
    Lock lock(Mutex());
    return FindDC(hdc) ? 0 : GDI_ERROR;  // true colour: no entry ever needs mapping
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    // A handle that is not a DC gives CLR_INVALID.
    return dc ? dc->bkColor : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color & 0xFFFFFFu;
    return old;
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    return dc ? dc->textColor : CLR_INVALID;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->textColor;
    dc->textColor = color & 0xFFFFFFu;
    return old;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    // Only TRANSPARENT and OPAQUE are accepted; anything else, or a bad DC, returns 0 and leaves
    // the mode unchanged.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

// Takes no lock, since it touches no shared state.
BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}
