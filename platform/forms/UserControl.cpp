// User controls: the drawing surface with its persistent image, notifications, ambient properties,
// the site on a form, and OLE drag and drop.
#include "forms/UserControl.h"
#include "forms/UserControlTestHooks.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "forms/Internal.h"
#include "forms/WindowTable.h"
#include "gdi/gdi.h"
#include "gdi/qtapp.h"
#include "rt/Error.h"
#include "rt/Int.h"

namespace forms {

// ---- the surface widget ----

class UserControlSurface : public QFrame {
  public:
    UserControlSurface() { setFrameStyle(QFrame::NoFrame); }
    UserControl* owner = nullptr;
    QImage transparentCache;
    bool transparentDirty = true;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void Mouse(QMouseEvent* event, int kind);
    void DragOver(QDropEvent* event, int16_t state);
    bool mPressed = false, mDoubled = false;
};

struct UserControl::State {
    QPointer<UserControlSurface> surface;
    HBITMAP image = nullptr;
    HDC dc = nullptr;
    HGDIOBJ firstBitmap = nullptr;
    int imageWidth = 0, imageHeight = 0;      // the image: the surface's inner size (logical pixels)
    int bitmapWidth = 0, bitmapHeight = 0;    // the bitmap holding it, at least as large
    int widthGrowths = 0, heightGrowths = 0;  // how often each side of the bitmap had to grow
    double ratio = 1.0;                       // device pixels a logical pixel of the screen it is on
    rt::ObjPtr<platform::gdi::StdFont> font;
    int fontListener = 0;
    forms::Font surfaceFont;  // what the surface widget was last given
    bool surfaceFontSet = false;
    rt::ObjPtr<platform::gdi::StdPicture> mouseIcon;
    int16_t mousePointer = vbDefault;
    int16_t dropMode = vbOLEDropNone;
    int16_t borderStyle = 0;
    int16_t backStyle = 1;
    OLE_COLOR backColor = 0x8000000F;
    OLE_COLOR maskColor = 0x8000000F;
    bool hasMaskPicture = false;
    QImage maskPicture;                // over maskPixels
    std::vector<uint32_t> maskPixels;  // kept from one mask to the next
    OLE_COLOR foreColor = 0x80000012;
    bool enabled = true;
    bool canGetFocus = false;
    bool forwardFocus = false;
    std::string accessKeys;  // lower case
    QSize notifiedSize{-1, -1};
    std::function<void()> pendingPaint;  // asked for while hidden
    bool pendingAfterShow = false;       // it waits for UserControl_Show when the control shows
    bool runningPendingPaint = false;
    QSize newInstanceSize{-1, -1};  // twips
    struct Look {
        std::string key;
        QImage image;
    };
    Look looks[2];  // the newer first
};

namespace {

uint32_t Pixel(OLE_COLOR colour) {
    COLORREF rgb = 0;
    if (OleTranslateColor(colour, nullptr, &rgb) != S_OK) rt::Raise(rt::errInvalidPropertyValue);
    return 0xFF000000u | (GetRValue(rgb) << 16) | (GetGValue(rgb) << 8) | GetBValue(rgb);
}

// Qt's flags as the platform's codes.
template <class Flags, class Flag>
int32_t Codes(Flags value, std::initializer_list<std::pair<Flag, int32_t>> table) {
    int32_t codes = 0;
    for (const auto& [flag, code] : table)
        if (value & flag) codes |= code;
    return codes;
}

int16_t ButtonsOf(Qt::MouseButtons buttons) {
    return static_cast<int16_t>(Codes(buttons, {std::pair{Qt::LeftButton, int32_t(vbLeftButton)},
                                                {Qt::RightButton, vbRightButton},
                                                {Qt::MiddleButton, vbMiddleButton}}));
}

int32_t EffectsOf(Qt::DropActions actions) {
    return Codes(actions, {std::pair{Qt::CopyAction, vbDropEffectCopy}, {Qt::MoveAction, vbDropEffectMove}});
}

Qt::DropAction ActionOf(int32_t effect) {
    if (effect & vbDropEffectMove) return Qt::MoveAction;
    if (effect & vbDropEffectCopy) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

Qt::DropActions ActionsOf(int32_t effects) {
    Qt::DropActions a;
    if (effects & vbDropEffectCopy) a |= Qt::CopyAction;
    if (effects & vbDropEffectMove) a |= Qt::MoveAction;
    return a;
}

const char* kFilesMime = "text/uri-list";

// The data a drop brings: its text and its local files.
rt::ObjPtr<DataObject> DataOf(const QMimeData* mime) {
    auto data = rt::New<DataObject>();
    if (!mime) return data;
    if (mime->hasText()) data->SetData(rt::Variant(mime->text().toStdString()), vbCFText);
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) data->Files().push_back(url.toLocalFile().toStdString());
    }
    return data;
}

// The data a drag of ours offers; a format declared without data is asked of the source when read.
class DragData : public QMimeData {
  public:
    explicit DragData(rt::ObjPtr<DataObject> data) : mData(std::move(data)) {}
    QStringList formats() const override {
        QStringList f;
        if (mData->GetFormat(vbCFText) || Declared(vbCFText)) f << "text/plain";
        if (!mData->Files().empty() || Declared(vbCFFiles)) f << kFilesMime;
        return f;
    }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        const int16_t format = mimeType == "text/plain" ? vbCFText : mimeType == kFilesMime ? vbCFFiles : 0;
        if (!format) return {};
        if (Declared(format) && mData->OnSetData) {
            int16_t asked = format;
            Dispatch([&] { mData->OnSetData(*mData, asked); });
        }
        if (format == vbCFText) {
            if (!mData->GetFormat(vbCFText)) return {};
            return QString::fromStdString(mData->GetData(vbCFText).AsString());
        }
        QList<QUrl> urls;
        for (const auto& f : mData->Files()) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        return QVariant::fromValue(urls);
    }

  private:
    bool Declared(int16_t format) const { return mData->Declared(format); }
    rt::ObjPtr<DataObject> mData;
};

}  // namespace

// ---- DataObject ----

rt::Variant DataObject::GetData(int16_t Format) {
    if (Format == vbCFText && mHasText) return rt::Variant(mText);
    if (Format == vbCFFiles && !mFiles.empty()) {
        std::string joined;
        for (const auto& f : mFiles) joined += (joined.empty() ? "" : "\r\n") + f;
        return rt::Variant(joined);
    }
    rt::Raise(461, "", "Specified format doesn't match format of data");
}

void DataObject::SetData(const rt::Variant& Value, int16_t Format) {
    if (Format != vbCFText && Format != vbCFFiles) rt::Raise(rt::errInvalidPropertyValue);
    if (Value.IsEmpty() || Value.IsMissing()) {
        (Format == vbCFText ? mTextDeclared : mFilesDeclared) = true;
        return;
    }
    if (Format == vbCFText) {
        mText = Value.AsString();
        mHasText = true;
    } else {
        mFiles.push_back(Value.AsString());
    }
}

bool DataObject::GetFormat(int16_t Format) {
    return (Format == vbCFText && mHasText) || (Format == vbCFFiles && !mFiles.empty());
}

void DataObject::Clear() {
    mText.clear();
    mHasText = mTextDeclared = mFilesDeclared = false;
    mFiles.clear();
}

bool DataObject::Declared(int16_t Format) const {
    return Format == vbCFText ? mTextDeclared && !mHasText : mFilesDeclared && mFiles.empty();
}

const rt::ClassInfo& DataObject::GetClass() const {
    static const rt::ClassInfo info(
        "DataObject",
        {
            rt::method("Clear", 0x60030000, &DataObject::Clear),
            rt::method("GetData", 0x60030001, &DataObject::GetData, {"Format"}),
            rt::method("GetFormat", 0x60030002, &DataObject::GetFormat, {"Format"}),
            rt::method("SetData", 0x60030003, &DataObject::SetData, {rt::Opt("Value"), rt::Opt("Format", 1)}),
        });
    return info;
}

// ---- UserControl ----

UserControl::UserControl() : mState(std::make_unique<State>()) {
    StartToolkit();
    if (!platform::EnsureQtApplication())
        rt::Raise(rt::errCannotCreateObject, "", "No window system for this process");
    auto* surface = new UserControlSurface;
    surface->owner = this;
    surface->resize(ToPixels(1290), ToPixels(420));
    // MouseMove reaches the control whether or not a button is down.
    surface->setMouseTracking(true);
    surface->setFocusPolicy(Qt::NoFocus);
    surface->setProperty(kAccessibleRole, static_cast<int>(AccessibleRole::Panel));
    mState->surface = surface;
    mState->dc = CreateCompatibleDC(nullptr);
    SetBkMode(mState->dc, TRANSPARENT);
    // The surface's fill style is transparent: shapes drawn on it are outlines unless a brush is chosen.
    SelectObject(mState->dc, GetStockObject(NULL_BRUSH));
    SetTextColor(mState->dc, Pixel(mState->foreColor) & 0xFFFFFF);
    mState->font = rt::New<platform::gdi::StdFont>();
    FollowSurface();
}

UserControl::~UserControl() {
    if (mState->font && mState->fontListener) mState->font->RemoveChangeListener(mState->fontListener);
    if (UserControlSurface* surface = mState->surface) {
        surface->owner = nullptr;
        if (!surface->parentWidget()) delete surface;  // a sited surface goes with its window
    }
    if (mState->dc) {
        if (mState->firstBitmap) SelectObject(mState->dc, mState->firstBitmap);
        DeleteDC(mState->dc);
    }
    if (mState->image) DeleteObject(mState->image);
}

// The image follows the surface's inner size. The bitmap behind it is at least as large: a side that keeps
// growing grows by doubling, so a control that grows a line at a time costs each pixel once rather than
// once per line, and what was drawn beyond the image's edge (a word painted below an auto-sized label
// before the label grows to it) is still there when the image grows over it. A side's first two growths
// (its design size, then its form's layout) are only rounded up to 8 pixels: doubling them would give most
// controls four times the pixels they show, each a fresh page to fill, and a bitmap is mostly made once the
// layout is done. Parts of the bitmap never drawn on hold the back colour. Refresh gives back a bitmap much
// larger than the image.
void UserControl::ResizeImage() {
    UserControlSurface* surface = mState->surface;
    const QSize inner = surface ? surface->contentsRect().size() : QSize(1, 1);
    // Drawn at the screen's own resolution, so that text and edges are as sharp as the Qt controls beside
    // it; a screen of a fractional ratio gets the rounded device edges the GDI layer gives.
    const double ratio = surface ? std::max(1.0, surface->devicePixelRatioF()) : 1.0;
    // The GDI layer's largest bitmap side (device pixels); a wider surface keeps its image at that size.
    const int kLargestSide = static_cast<int>(16384 / ratio);
    // At most 64 MiB of pixels: a surface larger still keeps an image of its top part.
    const int64_t kLargestArea = static_cast<int64_t>(double(int64_t(1) << 24) / (ratio * ratio));
    const int w = std::clamp(inner.width(), 1, kLargestSide);
    const int h = static_cast<int>(
        std::clamp<int64_t>(inner.height(), 1, std::min<int64_t>(kLargestSide, kLargestArea / w)));
    auto& st = *mState;
    if (st.image && w == st.imageWidth && h == st.imageHeight && ratio == st.ratio) return;
    if (st.image && ratio != st.ratio) {
        // Moved to a screen of another ratio: a bitmap of the new ratio holding the old one's look.
        st.ratio = ratio;
        MakeBitmap(w, h);
    } else if (!st.image || w > st.bitmapWidth || h > st.bitmapHeight) {
        st.ratio = ratio;
        const auto Grown = [&](int wanted, int had, int& growths) {
            if (wanted <= had) return had;
            if (st.image && ++growths > 2) return std::max(wanted, std::min(2 * had, kLargestSide));
            return std::min((wanted + 7) / 8 * 8, kLargestSide);
        };
        int bw = Grown(w, st.bitmapWidth, st.widthGrowths), bh = Grown(h, st.bitmapHeight, st.heightGrowths);
        if (int64_t(bw) * bh > kLargestArea) bh = std::max(h, static_cast<int>(kLargestArea / bw));
        if (int64_t(bw) * bh > kLargestArea) bw = std::max(w, static_cast<int>(kLargestArea / bh));
        MakeBitmap(bw, bh);
    }
    st.imageWidth = w;
    st.imageHeight = h;
    if (surface) surface->transparentDirty = true;
}

// A control off screen (a page not shown yet) follows its surface's size only when it is drawn on, read or
// shown: until then it holds no bitmap, or the one it last drew on.
void UserControl::FollowSurface() {
    if (PaintsNow()) ResizeImage();
}

// The bitmap's pixels, made or grown to the surface's size first: every reader of the image comes here.
platform::gdi::PixelView UserControl::Pixels() {
    ResizeImage();
    return platform::gdi::BitmapPixels(mState->image);
}

// Whether the image, made or grown first, is still one colour with no pixel written: it shows as a fill.
bool UserControl::SolidImage(uint32_t& pixel) {
    ResizeImage();
    return platform::gdi::SolidPixel(mState->image, pixel);
}

// A bitmap of the given size holding what the old one held where both reach, the rest in the back colour.
void UserControl::MakeBitmap(int width, int height) {
    auto& st = *mState;
    uint32_t back = 0xFFC0C0C0u;
    try {
        back = Pixel(st.backColor);
    } catch (const rt::Error&) {
    }
    // A new image, or one still all back colour, is one colour: its pixels are written only once something
    // is drawn on it, and until then it shows as a plain fill.
    uint32_t old = back;
    if (!st.image || (platform::gdi::SolidPixel(st.image, old) && old == back)) {
        HBITMAP fresh = platform::gdi::CreateFilledBitmap(width, height, st.ratio, back);
        if (!fresh) rt::Raise(rt::errOutOfMemory);
        return UseBitmap(fresh, width, height);
    }
    // Every pixel is written below: the old image's, or the back colour.
    HBITMAP fresh = platform::gdi::CreateUnsetBitmap(width, height, st.ratio);
    if (!fresh) rt::Raise(rt::errOutOfMemory);
    const auto to = platform::gdi::BitmapPixels(fresh);
    const size_t toRow = size_t(to.stride / 4);
    int keptW = 0, keptH = 0;
    if (st.image) {
        const auto from = platform::gdi::BitmapPixels(st.image);
        if (from.ratio != to.ratio) {
            // Another ratio: the old look scaled to the new pixels.
            QImage target(reinterpret_cast<uchar*>(to.pixels), to.width, to.height, to.stride,
                          QImage::Format_RGB32);
            target.fill(back);
            QImage source(reinterpret_cast<const uchar*>(from.pixels), from.width, from.height, from.stride,
                          QImage::Format_RGB32);
            source.setDevicePixelRatio(from.ratio);
            target.setDevicePixelRatio(to.ratio);
            QPainter(&target).drawImage(0, 0, source);
            keptW = to.width;
            keptH = to.height;
        } else {
            keptW = std::min(to.width, from.width);
            keptH = std::min(to.height, from.height);
            for (int y = 0; y < keptH; ++y)
                std::memcpy(to.pixels + size_t(y) * toRow, from.pixels + size_t(y) * size_t(from.stride / 4),
                            size_t(keptW) * 4);
        }
    }
    for (int y = 0; y < to.height; ++y) {
        const int from = y < keptH ? keptW : 0;
        if (from < to.width)
            platform::gdi::FillPixels(to.pixels + size_t(y) * toRow + size_t(from), size_t(to.width - from),
                                      back);
    }
    UseBitmap(fresh, width, height);
}

// Draws on `fresh` from now on, in place of the bitmap before it.
void UserControl::UseBitmap(HBITMAP fresh, int width, int height) {
    auto& st = *mState;
    HGDIOBJ previous = SelectObject(st.dc, fresh);
    if (!st.firstBitmap) st.firstBitmap = previous;
    if (st.image) DeleteObject(st.image);
    st.image = fresh;
    st.bitmapWidth = width;
    st.bitmapHeight = height;
}

namespace {
// The image's part of the bitmap behind it: device pixels, drawn at its logical size.
QImage ImageView(const platform::gdi::PixelView& view, int width, int height) {
    QImage image(reinterpret_cast<const uchar*>(view.pixels),
                 static_cast<int>(platform::gdi::DeviceEdge(width, view.ratio)),
                 static_cast<int>(platform::gdi::DeviceEdge(height, view.ratio)), view.stride,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(view.ratio);
    return image;
}
}  // namespace

// The image's pixels, without the part of the bitmap beyond it.
QImage UserControl::ImagePixels() const {
    const auto view = const_cast<UserControl*>(this)->Pixels();
    if (!view.pixels) return {};
    return ImageView(view, mState->imageWidth, mState->imageHeight).copy();
}

void UserControl::Site(UserControlSiteBase* site, void* events, QWidget* parent) {
    mSite = site;
    mEvents = events;
    if (UserControlSurface* surface = mState->surface) surface->setParent(parent);
}

void UserControl::Unsite() {
    mSite = nullptr;
    mEvents = nullptr;
    if (UserControlSurface* surface = mState->surface) {
        surface->owner = nullptr;
        mState->surface = nullptr;  // the window deletes it
    }
}

AmbientProperties UserControl::Ambient() {
    if (!mSite) rt::Raise(rt::errObjectNotLoaded, "", "Client Site not available");
    AmbientProperties a;
    const forms::Font f = mSite->Parent().Font();
    a.Font = rt::New<platform::gdi::StdFont>();
    a.Font->SetName(f.Name);
    a.Font->SetSize(f.Size);
    a.Font->SetBold(f.Bold);
    a.Font->SetItalic(f.Italic);
    a.Font->SetUnderline(f.Underline);
    a.DisplayName = mSite->Name();
    if (mSite->Index() >= 0) a.DisplayName += "(" + std::to_string(mSite->Index()) + ")";
    a.UserMode = mSite->UserMode();
    a.BackColor = mSite->Parent().BackColor();
    return a;
}

Control& UserControl::Extender() {
    if (!mSite) rt::Raise(rt::errObjectNotLoaded, "", "Client Site not available");
    return *mSite;
}

void UserControl::PropertyChanged(const std::string& PropertyName) {
    if (!mSite) return;
    // The dirty list names each property once, however often it changes: a control set again and again
    // for as long as its window stands would otherwise grow it without end.
    auto& changed = mSite->mChanged;
    if (std::find(changed.begin(), changed.end(), PropertyName) == changed.end())
        changed.push_back(PropertyName);
    if (mSite->PropertyChangedNotice) {
        auto notice = mSite->PropertyChangedNotice;
        notice(PropertyName);
    }
}

HWND UserControl::hWnd() {
    return detail::HwndOf(mState->surface.data());
}

HDC UserControl::hDC() {
    ResizeImage();
    return FontDC();
}

// The surface's font is the DC's, as its text is drawn over the image without a background. Measuring text
// needs no more, so a label laid out off screen gets no image for it.
HDC UserControl::FontDC() {
    SelectObject(mState->dc, mState->font->hFont());
    return mState->dc;
}

int32_t UserControl::hWndNumber() {
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hWnd())));
}

int32_t UserControl::hDCNumber() {
    RunPendingPaint();
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hDC())));
}

int32_t UserControl::ScaleWidth() {
    return mState->surface ? mState->surface->contentsRect().width() : 0;
}

int32_t UserControl::ScaleHeight() {
    return mState->surface ? mState->surface->contentsRect().height() : 0;
}

namespace {
// Units per pixel of each scale mode (96 pixels per inch).
double UnitsPerPixel(int16_t mode) {
    switch (mode) {
        case vbPixels:
            return 1.0;
        case vbTwips:
            return TwipsPerPixel;
        case vbHimetric:
            return 2540.0 / 96.0;
        default:
            rt::Raise(rt::errInvalidPropertyValue);
    }
}
}  // namespace

float UserControl::ScaleX(float Width, int16_t FromScale, int16_t ToScale) {
    return static_cast<float>(Width / UnitsPerPixel(FromScale) * UnitsPerPixel(ToScale));
}

float UserControl::ScaleY(float Height, int16_t FromScale, int16_t ToScale) {
    return ScaleX(Height, FromScale, ToScale);
}

namespace {
// The lines of a text: CR LF, CR and LF each end one.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}
}  // namespace

// The widest line.
int32_t UserControl::TextWidth(const std::string& Text) {
    HDC dc = FontDC();
    if (Text.find_first_of("\r\n") == std::string::npos) {
        SIZE size{};
        GetTextExtentPoint32A(dc, Text.c_str(), static_cast<int>(Text.size()), &size);
        return size.cx;
    }
    int32_t widest = 0;
    for (const std::string& line : LinesOf(Text)) {
        SIZE size{};
        GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
        widest = std::max<int32_t>(widest, size.cx);
    }
    return widest;
}

// The lines' heights together.
int32_t UserControl::TextHeight(const std::string& Text) {
    SIZE size{};
    GetTextExtentPoint32A(FontDC(), " ", 1, &size);
    if (Text.find_first_of("\r\n") == std::string::npos) return size.cy;
    return size.cy * static_cast<int32_t>(LinesOf(Text).size());
}

void UserControl::Refresh() {
    // A control that was once large is small again: a bitmap four times the image, and larger than 1 MiB,
    // is given back, so its paints and masks cost what its size does. Only here, where the control shows
    // what it drew, so that a paint that shrinks the control and grows it again keeps its bitmap.
    constexpr int64_t kSmallBitmap = int64_t(1) << 18;
    auto& st = *mState;
    const int64_t bitmap = int64_t(st.bitmapWidth) * st.bitmapHeight;
    if (st.image && bitmap > kSmallBitmap && bitmap > 4 * int64_t(st.imageWidth) * st.imageHeight)
        MakeBitmap(st.imageWidth, st.imageHeight);
    Repaint();
}

void UserControl::Repaint() {
    if (UserControlSurface* surface = mState->surface) {
        surface->transparentDirty = true;
        surface->update();
    }
}

bool UserControl::PaintsNow() const {
    const UserControlSurface* surface = mState->surface;
    return !surface || surface->isVisible() || mState->runningPendingPaint;
}

void UserControl::PaintWhenShown(std::function<void()> paint) {
    if (!PaintsNow()) {
        mState->pendingPaint = std::move(paint);
        mState->pendingAfterShow = false;
        return;
    }
    mState->pendingPaint = nullptr;
    paint();
}

bool UserControl::PutOffPaint(std::function<void()> paint) {
    if (PaintsNow()) {
        mState->pendingPaint = nullptr;
        return false;
    }
    mState->pendingPaint = std::move(paint);
    mState->pendingAfterShow = true;
    return true;
}

void UserControl::KeepLook(const std::string& key) {
    constexpr int64_t kLargestLook = int64_t(1) << 20;
    auto* looks = mState->looks;
    UserControlSurface* surface = mState->surface;
    const QSize inner = surface ? surface->contentsRect().size() : QSize();
    if (!surface || inner != QSize(mState->imageWidth, mState->imageHeight) ||
        int64_t(inner.width()) * inner.height() > kLargestLook) {
        looks[0] = looks[1] = {};
        return;
    }
    if (looks[0].key != key) looks[1] = std::move(looks[0]);
    looks[0] = {key, ImagePixels()};
}

bool UserControl::ShowLook(const std::string& key) {
    auto* looks = mState->looks;
    auto* look = looks[0].key == key ? &looks[0] : looks[1].key == key ? &looks[1] : nullptr;
    if (!look || look->image.isNull()) return false;
    const auto view = Pixels();
    UserControlSurface* surface = mState->surface;
    const QSize logical(mState->imageWidth, mState->imageHeight);
    if (!view.pixels || !surface || surface->contentsRect().size() != logical) return false;
    const QSize size = ImageView(view, logical.width(), logical.height()).size();
    if (look->image.size() != size || look->image.devicePixelRatio() != view.ratio) return false;
    const size_t row = size_t(size.width()) * 4;
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(reinterpret_cast<uchar*>(view.pixels) + size_t(y) * size_t(view.stride),
                    look->image.constScanLine(y), row);
    Refresh();
    return true;
}

void UserControl::SetNewInstanceSize(int32_t Width, int32_t Height) {
    if (Width < 0 || Height < 0) rt::Raise(rt::errInvalidPropertyValue);
    mState->newInstanceSize = QSize(Width, Height);
}

void UserControl::RunPendingPaint() const {
    if (!mState->pendingPaint) return;
    // Taken first: the paint may read the image itself.
    const std::function<void()> paint = std::move(mState->pendingPaint);
    mState->pendingPaint = nullptr;
    rt::ObjPtr<UserControl> self(const_cast<UserControl*>(this));
    struct Running {
        bool& flag;
        const bool was = flag;
        ~Running() { flag = was; }
    } running{mState->runningPendingPaint};
    mState->runningPendingPaint = true;
    Dispatch([&] { paint(); });
}

QImage ImageOf(const UserControl& control) {
    control.RunPendingPaint();
    return control.ImagePixels();
}

QSize BitmapSizeOf(const UserControl& control) {
    // Not through its pixels, which would write out an image still of one colour.
    BITMAP bm{};
    if (!control.mState->image || !GetObjectA(control.mState->image, sizeof bm, &bm)) return {};
    return QSize(bm.bmWidth, bm.bmHeight);
}

HBITMAP UserControlImage(QWidget* widget) {
    auto* surface = dynamic_cast<UserControlSurface*>(widget);
    if (!surface || !surface->owner) return nullptr;
    surface->owner->RunPendingPaint();
    surface->owner->ResizeImage();
    return surface->owner->mState->image;
}

void UserControl::SetEnabled(bool value) {
    mState->enabled = value;
    if (mState->surface) mState->surface->setEnabled(value);
}

int16_t UserControl::MousePointer() {
    return mState->mousePointer;
}

void UserControl::SetMousePointerNumber(int32_t value) {
    SetMousePointer(rt::ToInt16(static_cast<int64_t>(value)));
}

void UserControl::SetMousePointer(int16_t value) {
    if (value < 0 || (value > 15 && value != vbCustom)) rt::Raise(rt::errInvalidPropertyValue);
    mState->mousePointer = value;
    UserControlSurface* surface = mState->surface;
    if (!surface) return;
    if (value == vbDefault) {
        surface->unsetCursor();
        return;
    }
    if (value == vbCustom && mState->mouseIcon && mState->mouseIcon->Handle()) {
        const QImage image =
            mState->mouseIcon->Type() == platform::gdi::kPictureIcon
                ? IconImage(reinterpret_cast<HICON>(static_cast<intptr_t>(mState->mouseIcon->Handle())))
                : BitmapImage(reinterpret_cast<HBITMAP>(static_cast<intptr_t>(mState->mouseIcon->Handle())));
        if (!image.isNull()) {
            // An icon or cursor picture points with its hot spot (an icon's is its centre); a bitmap with
            // its top left corner.
            ICONINFO info{};
            int hotX = 0, hotY = 0;
            if (mState->mouseIcon->Type() == platform::gdi::kPictureIcon &&
                GetIconInfo(reinterpret_cast<HICON>(static_cast<intptr_t>(mState->mouseIcon->Handle())),
                            &info)) {
                hotX = static_cast<int>(info.xHotspot);
                hotY = static_cast<int>(info.yHotspot);
                if (info.hbmMask) DeleteObject(info.hbmMask);
                if (info.hbmColor) DeleteObject(info.hbmColor);
            }
            surface->setCursor(QCursor(QPixmap::fromImage(image), hotX, hotY));
            return;
        }
    }
    surface->setCursor(CursorOf(value));
}

rt::ObjPtr<platform::gdi::StdPicture> UserControl::MouseIcon() {
    return mState->mouseIcon;
}

void UserControl::SetMouseIcon(const rt::ObjPtr<platform::gdi::StdPicture>& value) {
    mState->mouseIcon = value;
    SetMousePointer(mState->mousePointer);
}

rt::ObjPtr<platform::gdi::StdFont> UserControl::Font() {
    return mState->font;
}

void UserControl::SetFont(const rt::ObjPtr<platform::gdi::StdFont>& value) {
    if (!value) rt::Raise(rt::errInvalidPropertyValue);
    if (mState->font && mState->fontListener) mState->font->RemoveChangeListener(mState->fontListener);
    mState->font = value;
    auto apply = [this](const std::string&) {
        if (!mState->surface) return;
        const auto& f = mState->font;
        forms::Font wanted{f->Name(), static_cast<float>(f->Size()), f->Bold(), f->Italic(), f->Underline()};
        // A control that gives its surface a copy of the same font at each paint leaves the widget's as it
        // is.
        const forms::Font& had = mState->surfaceFont;
        if (mState->surfaceFontSet && had.Name == wanted.Name && had.Size == wanted.Size &&
            had.Bold == wanted.Bold && had.Italic == wanted.Italic && had.Underline == wanted.Underline)
            return;
        mState->surface->setFont(MapFont(wanted));
        mState->surfaceFont = std::move(wanted);
        mState->surfaceFontSet = true;
    };
    mState->fontListener = value->AddChangeListener(apply);
    apply("");
}

int16_t UserControl::OLEDropMode() {
    return mState->dropMode;
}

void UserControl::SetOLEDropModeNumber(int32_t value) {
    SetOLEDropMode(rt::ToInt16(static_cast<int64_t>(value)));
}

void UserControl::SetOLEDropMode(int16_t value) {
    if (value != vbOLEDropNone && value != vbOLEDropManual) rt::Raise(rt::errInvalidPropertyValue);
    mState->dropMode = value;
    if (mState->surface) mState->surface->setAcceptDrops(value == vbOLEDropManual);
}

void UserControl::OLEDrag() {
    auto data = rt::New<DataObject>();
    int32_t allowed = vbDropEffectCopy | vbDropEffectMove;
    data->OnSetData = [this, data = data.Get()](DataObject&, int16_t& format) {
        rt::ObjPtr<DataObject> held(data);
        UserControl_OLESetData(held, format);
    };
    UserControl_OLEStartDrag(data, allowed);
    int32_t effect = vbDropEffectNone;
    UserControlSurface* surface = mState->surface;
    if (allowed != vbDropEffectNone && surface && !DragData(data).formats().isEmpty()) {
        auto* drag = new QDrag(surface);
        drag->setMimeData(new DragData(data));
        QObject::connect(drag, &QDrag::actionChanged, surface, [this](Qt::DropAction action) {
            int32_t feedback = EffectsOf(action);
            bool defaultCursors = true;
            Dispatch([&] { UserControl_OLEGiveFeedback(feedback, defaultCursors); });
        });
        effect = EffectsOf(drag->exec(ActionsOf(allowed), ActionOf(allowed)));
    }
    data->OnSetData = nullptr;
    UserControl_OLECompleteDrag(effect);
}

int16_t UserControl::BorderStyle() {
    return mState->borderStyle;
}

void UserControl::SetBorderStyle(int16_t value) {
    if (value != 0 && value != 1) rt::Raise(rt::errInvalidPropertyValue);
    mState->borderStyle = value;
    if (UserControlSurface* surface = mState->surface) {
        surface->setFrameStyle(value ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
        surface->setLineWidth(2);
        SurfaceResized();
    }
}

void UserControl::SetBackStyle(int16_t value) {
    if (value != 0 && value != 1) rt::Raise(rt::errInvalidPropertyValue);
    mState->backStyle = value;
    Repaint();
}

OLE_COLOR UserControl::BackColor() {
    return mState->backColor;
}

void UserControl::SetBackColor(OLE_COLOR value) {
    Pixel(value);  // 380 for a colour that does not translate
    mState->backColor = value;
    Repaint();
}

void UserControl::SetMaskColor(OLE_COLOR value) {
    Pixel(value);
    mState->maskColor = value;
    Repaint();
}

void UserControl::SetMaskPictureFromImage() {
    // A control that sets its mask after every paint copies into the pixels it has kept when they are
    // enough, instead of allocating them each time; much more than the image needs is given back.
    constexpr size_t kSmallMask = size_t(1) << 18;
    auto& st = *mState;
    const auto view = Pixels();
    if (!view.pixels) {
        st.maskPicture = QImage();
    } else {
        // The image's device pixels.
        const QSize device = ImageView(view, st.imageWidth, st.imageHeight).size();
        const size_t width = size_t(device.width()), height = size_t(device.height()),
                     needed = width * height;
        if (st.maskPixels.capacity() > kSmallMask && st.maskPixels.capacity() > 4 * needed)
            std::vector<uint32_t>().swap(st.maskPixels);
        st.maskPixels.resize(needed);
        for (size_t y = 0; y < height; ++y)
            std::memcpy(st.maskPixels.data() + y * width,
                        reinterpret_cast<const uchar*>(view.pixels) + y * size_t(view.stride), width * 4);
        st.maskPicture = QImage(reinterpret_cast<const uchar*>(st.maskPixels.data()), device.width(),
                                device.height(), device.width() * 4, QImage::Format_RGB32);
        st.maskPicture.setDevicePixelRatio(view.ratio);
    }
    st.hasMaskPicture = true;
    Repaint();
}

void UserControl::SetForeColor(OLE_COLOR value) {
    const uint32_t pixel = Pixel(value);  // 380 for a colour that does not translate
    mState->foreColor = value;
    SetTextColor(mState->dc, RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
}

void UserControl::Cls() {
    HDC dc = hDC();
    const uint32_t pixel = Pixel(mState->backColor);
    HBRUSH brush = CreateSolidBrush(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
    RECT all{0, 0, mState->bitmapWidth, mState->bitmapHeight};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    Refresh();
}

bool UserControl::CanGetFocus() {
    return mState->canGetFocus;
}

void UserControl::SetCanGetFocus(bool value) {
    mState->canGetFocus = value;
    if (mState->surface) mState->surface->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

std::string UserControl::AccessKeys() {
    return mState->accessKeys;
}

void UserControl::SetAccessKeys(const std::string& value) {
    std::string keys;
    for (char c : value)
        if (std::isalnum(static_cast<unsigned char>(c)))
            keys += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    mState->accessKeys = keys;
}

bool UserControl::ForwardFocus() {
    return mState->forwardFocus;
}

void UserControl::SetForwardFocus(bool value) {
    mState->forwardFocus = value;
}

void UserControl::SetAccessible(AccessibleRole role, const std::string& text) {
    UserControlSurface* surface = mState->surface;
    if (!surface) return;
    surface->setProperty(kAccessibleRole, static_cast<int>(role));
    const QString name = QString::fromStdString(text);
    if (surface->accessibleName() != name) surface->setAccessibleName(name);
}

// ---- the surface's events ----

void UserControlSurface::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!owner) return;
    // Painted while hidden (a grab of a window not shown): the paint put off until the image is read comes
    // first.
    owner->RunPendingPaint();
    if (!owner) return;
    const auto& state = *owner->mState;
    if (uint32_t pixel = 0; state.backStyle != 0 && owner->SolidImage(pixel)) {
        QPainter painter(this);
        painter.setClipRect(contentsRect());
        painter.fillRect(QRect(contentsRect().topLeft(), QSize(state.imageWidth, state.imageHeight)),
                         QColor::fromRgb(pixel));
        return;
    }
    const auto view = owner->Pixels();
    if (!view.pixels) return;
    QPainter painter(this);
    // The image, and no more of the bitmap behind it, inside the border: a border style's frame stays whole.
    const QImage image = ImageView(view, state.imageWidth, state.imageHeight);
    painter.setClipRect(contentsRect());
    if (state.backStyle != 0) {
        painter.drawImage(contentsRect().topLeft(), image);
        return;
    }
    // Transparent: where the mask picture (or, without one, the image) holds the mask colour (or, without a
    // mask picture, the back colour) the container shows through.
    if (transparentDirty || transparentCache.size() != image.size()) {
        uint32_t key = 0;
        try {
            key = Pixel(state.hasMaskPicture ? state.maskColor : state.backColor);
        } catch (const rt::Error&) {
        }
        const QImage& mask = state.hasMaskPicture ? state.maskPicture : image;
        transparentCache = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < transparentCache.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(transparentCache.scanLine(y));
            const auto* keyRow =
                y < mask.height() ? reinterpret_cast<const uint32_t*>(mask.constScanLine(y)) : nullptr;
            for (int x = 0; x < transparentCache.width(); ++x)
                if (keyRow && x < mask.width() && (keyRow[x] | 0xFF000000u) == key) row[x] = 0;
        }
        transparentDirty = false;
    }
    painter.drawImage(contentsRect().topLeft(), transparentCache);
}

void UserControlSurface::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (owner) owner->SurfaceResized();
}

// One Resize per new size, whether the size came from the container's placement (told at once, also
// while the window is hidden) or from the window system.
void UserControl::SurfaceResized() {
    UserControlSurface* surface = mState->surface;
    if (!surface) return;
    rt::ObjPtr<UserControl> self(this);
    Dispatch([&] {
        FollowSurface();
        const QSize size = surface->contentsRect().size();
        if (size == mState->notifiedSize) return;
        mState->notifiedSize = size;
        if (!mSite || mSite->mReady) UserControl_Resize();
    });
}

void UserControlSurface::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (owner && !owner->mState->pendingAfterShow) owner->RunPendingPaint();
    if (owner && owner->mSite && owner->mSite->mReady) {
        UserControl* control = owner;
        Dispatch([&] { control->UserControl_Show(); });
    }
    // A control that redraws itself when it shows has dropped the paint it put off, unless Show drew nothing.
    if (owner) owner->RunPendingPaint();
}

void UserControlSurface::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (owner && owner->mSite && owner->mSite->mReady) {
        UserControl* control = owner;
        Dispatch([&] { control->UserControl_Hide(); });
    }
}

// kind: 0 down, 1 move, 2 up, 3 double click.
void UserControlSurface::Mouse(QMouseEvent* event, int kind) {
    if (!owner) return;
    rt::ObjPtr<UserControl> control(owner);  // a handler may unload the form
    const QPointF at = event->position() - QPointF(contentsRect().topLeft());
    int16_t button = kind == 1 ? ButtonsOf(event->buttons()) : ButtonsOf(event->button());
    int16_t shift = ShiftOf(event->modifiers());
    float x = static_cast<float>(at.x()), y = static_cast<float>(at.y());
    Dispatch([&] {
        switch (kind) {
            case 0:
                control->UserControl_MouseDown(button, shift, x, y);
                break;
            case 1:
                control->UserControl_MouseMove(button, shift, x, y);
                break;
            case 2:
                control->UserControl_MouseUp(button, shift, x, y);
                break;
            default:
                control->UserControl_DblClick();
                break;
        }
    });
}

void UserControlSurface::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    if (!owner) return;
    rt::ObjPtr<UserControl> control(owner);
    Dispatch([&] { control->UserControl_EnterFocus(); });
}

void UserControlSurface::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    if (!owner) return;
    rt::ObjPtr<UserControl> control(owner);
    Dispatch([&] { control->UserControl_ExitFocus(); });
}

void UserControlSurface::mousePressEvent(QMouseEvent* event) {
    mPressed = true;
    mDoubled = false;
    Mouse(event, 0);
}

void UserControlSurface::mouseMoveEvent(QMouseEvent* event) {
    Mouse(event, 1);
}

void UserControlSurface::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = mPressed && !mDoubled && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    mPressed = false;
    Mouse(event, 2);
    if (click && owner) {
        rt::ObjPtr<UserControl> control(owner);
        Dispatch([&] { control->UserControl_Click(); });
    }
}

void UserControlSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click raises DblClick in place of MouseDown; its release no Click.
    mPressed = true;
    mDoubled = true;
    if (event->button() == Qt::LeftButton)
        Mouse(event, 3);
    else
        Mouse(event, 0);
}

// A drag over the surface (state vbEnter or vbOver) or its drop (state -1): the control sees the data
// and the effects the source allows, and the effect it leaves is the answer.
void UserControlSurface::DragOver(QDropEvent* event, int16_t state) {
    if (!owner) return;
    rt::ObjPtr<UserControl> control(owner);
    auto data = DataOf(event->mimeData());
    const int32_t allowed = EffectsOf(event->possibleActions());
    int32_t effect = allowed;
    const QPointF at = event->position() - QPointF(contentsRect().topLeft());
    int16_t button = ButtonsOf(event->buttons()), shift = ShiftOf(event->modifiers());
    float x = static_cast<float>(at.x()), y = static_cast<float>(at.y());
    Dispatch([&] {
        if (state < 0)
            control->UserControl_OLEDragDrop(data, effect, button, shift, x, y);
        else
            control->UserControl_OLEDragOver(data, effect, button, shift, x, y, state);
    });
    const Qt::DropAction action = ActionOf(effect & allowed);
    event->setDropAction(action);
    // Entering is accepted even when refused, so the control keeps hearing of the drag as it moves.
    if (action != Qt::IgnoreAction || state == vbEnter)
        event->accept();
    else
        event->ignore();
}

void UserControlSurface::dragEnterEvent(QDragEnterEvent* event) {
    DragOver(event, vbEnter);
}

void UserControlSurface::dragMoveEvent(QDragMoveEvent* event) {
    DragOver(event, vbOver);
}

void UserControlSurface::dragLeaveEvent(QDragLeaveEvent* event) {
    if (!owner) return;
    rt::ObjPtr<UserControl> control(owner);
    auto data = rt::New<DataObject>();
    int32_t effect = vbDropEffectNone;
    int16_t button = 0, shift = ShiftOf(QGuiApplication::keyboardModifiers()), state = vbLeave;
    const QPointF at = mapFromGlobal(QCursor::pos()) - contentsRect().topLeft();
    float x = static_cast<float>(at.x()), y = static_cast<float>(at.y());
    Dispatch([&] { control->UserControl_OLEDragOver(data, effect, button, shift, x, y, state); });
    event->accept();
}

void UserControlSurface::dropEvent(QDropEvent* event) {
    DragOver(event, -1);
}

// ---- the site ----

UserControlSiteBase::UserControlSiteBase(Form* form, std::string name, int16_t index)
    : Control(form, ControlKind::UserControl, std::move(name), index) {}

UserControlSiteBase::~UserControlSiteBase() {
    if (mObject) mObject->Unsite();
}

QWidget* UserControlSiteBase::CreateWidget(QWidget* parent) {
    mReady = false;
    mSettings = nullptr;
    mChanged.clear();
    mObject = MakeObject();
    UserControl* control = mObject.Get();
    Dispatch([&] { control->UserControl_Initialize(); });
    control->Site(this, EventTable(), parent);
    // Before the design runs, which may place it elsewhere.
    const QSize size = control->mState->newInstanceSize;
    if (size.width() >= 0) Move(Left(), Top(), size.width(), size.height());
    return control->mState->surface;
}

void UserControlSiteBase::SetProperties(std::initializer_list<std::pair<std::string, rt::Variant>> settings) {
    SetProperties(rt::ObjPtr<PropertyBag>(new PropertyBag(settings)));
}

void UserControlSiteBase::SetProperties(const rt::ObjPtr<PropertyBag>& settings) {
    mSettings = settings ? settings : rt::New<PropertyBag>();
}

void UserControlSiteBase::DesignApplied() {
    if (!mObject) return;
    rt::ObjPtr<UserControl> control = mObject;
    if (mSettings)
        Dispatch([&] { control->UserControl_ReadProperties(*mSettings); });
    else
        Dispatch([&] { control->UserControl_InitProperties(); });
    mReady = true;
    control->FollowSurface();
    if (UserControlSurface* surface = control->mState->surface)
        control->mState->notifiedSize = surface->contentsRect().size();
    Dispatch([&] { control->UserControl_Resize(); });
}

void UserControlSiteBase::GeometryApplied() {
    if (mObject) mObject->SurfaceResized();
}

void UserControlSiteBase::WidgetDestroyed() {
    if (!mObject) return;
    rt::ObjPtr<UserControl> control = std::move(mObject);
    mReady = false;
    Dispatch([&] { control->UserControl_Terminate(); });
    control->Unsite();
}

rt::ObjPtr<PropertyBag> UserControlSiteBase::SaveProperties() {
    UserControl* control = Object();
    auto bag = rt::New<PropertyBag>();
    control->UserControl_WriteProperties(*bag);
    return bag;
}

UserControl* UserControlSiteBase::Object() {
    Parent().Load();
    if (!mObject) rt::Raise(rt::errObjectNotLoaded);
    return mObject.Get();
}

}  // namespace forms
