// Fonts and text: glyphs are drawn by Qt straight into the bitmap's pixels.
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "gdi/GdiState.h"
#include "gdi/LineShape.h"
#include "gdi/TextTestHooks.h"
#include "gdi/qtapp.h"

namespace platform::gdi {

QString DialogFamily() {
    // The dialog faces have no free twin. DejaVu Sans Condensed is to DejaVu Sans what Tahoma is to
    // Verdana, so captions sized for Tahoma fit; plain DejaVu Sans stands in when it is missing. Looked up
    // in the installed families: hasFamily would also run the name through fontconfig's substitution
    // rules, which an installed name never needs.
    platform::EnsureQtApplication();
    static const QString family = QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Condensed"))
                                      ? QStringLiteral("DejaVu Sans Condensed")
                                      : QStringLiteral("DejaVu Sans");
    return family;
}

}  // namespace platform::gdi

namespace platform::gdi::detail {

QFont MakeQFont(const LOGFONTA& lf) {
    platform::EnsureQtApplication();
    // The platform's own dialog faces are not on a Linux desktop: one installed family stands for them.
    static const char* const kSans[] = {
        "",       "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma",
        "System", "Segoe UI"};
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    QFont f;
    bool sans = false;
    for (const char* name : kSans) sans = sans || qstricmp(face, name) == 0;
    if (sans) {
        f.setFamily(DialogFamily());
        f.setStyleHint(QFont::SansSerif);
    } else {
        f.setFamily(QString::fromUtf8(face));
        f.setStyleHint((lf.lfPitchAndFamily & 3) == FIXED_PITCH ? QFont::TypeWriter : QFont::SansSerif);
    }
    int px = 13;
    if (lf.lfHeight < 0) {
        px = lf.lfHeight == INT32_MIN ? 1000 : -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // A positive height is the cell height (ascent + descent), not the character height.
        QFont probe = f;
        probe.setPixelSize(100);
        QFontMetrics m(probe);
        int cell = std::max(1, m.ascent() + m.descent());
        px = int(int64_t(lf.lfHeight) * 100 / cell);
    }
    f.setPixelSize(std::clamp(px, 1, 1000));
    LONG weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    f.setWeight(QFont::Weight(std::clamp<LONG>(weight, 100, 900)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

FontFace::FontFace(const LOGFONTA& lf) : font(MakeQFont(lf)), metrics(font) {
    ascent = metrics.ascent();
    descent = metrics.descent();
    decorated_ = font.underline() || font.strikeOut() || font.overline();
}

namespace {
// Qt's fonts and painters belong to a thread: only the application's thread keeps them between calls.
bool OnAppThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

// Only plain left-to-right text without control characters is drawn from cached glyph runs; anything
// else goes through QPainter::drawText, which also reorders and handles those.
bool Simple(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() >= 0x0590) return false;
    return true;
}

// A single word of printable characters, so measuring it shapes it once for its width and its drawing.
bool OneWord(const QString& s) {
    for (QChar c : s)
        if (!WordCharacter(c.unicode())) return false;
    return true;
}
}  // namespace

FontFace::Word& FontFace::Find(const QString& s) {
    // A word is mostly looked up several times in a row: measured, measured again, drawn.
    if (found_ && foundText_ == s) return *found_;
    auto it = words_.find(s);
    if (it == words_.end()) {
        if (words_.size() >= kMaxWords) {
            // A face that filled its table once fills it again: its table is made whole at once.
            words_.clear();
            words_.reserve(kMaxWords);
        }
        it = words_.insert(s, Word{});
    }
    foundText_ = s;
    found_ = &*it;
    return *found_;
}

namespace {
std::atomic<uint64_t> shapings{0};

// Counts a shaping of text into glyphs: for a layout, a measure or a drawing of text not yet shaped.
void Shaping() {
    shapings.fetch_add(1, std::memory_order_relaxed);
}

// `s` shaped on one line in `font`, as drawText shapes it.
std::shared_ptr<QTextLayout> ShapeLine(const QString& s, const QFont& font) {
    Shaping();
    return OneLineLayout(s, font);
}

void ShapeAndDraw(QPainter& p, int x, int baseline, const QString& s) {
    Shaping();
    p.drawText(x, baseline, s);
}
}  // namespace

int FontFace::Width(const QString& s) {
    Word& w = Find(s);
    if (w.width >= 0) return w.width;
    if (s.isEmpty() || !OneWord(s)) {
        if (!s.isEmpty()) Shaping();
        w.width = metrics.horizontalAdvance(s);
    } else if (decorated_) {
        // Kept for the drawing that mostly follows at once; a word drawn again keeps a shaping of its own.
        fresh_.text = s;
        fresh_.layout = ShapeLine(s, font);
        const QTextLine line = fresh_.layout->lineAt(0);
        fresh_.lineAscent = line.isValid() ? line.ascent() : 0;
        w.width = line.isValid() ? qRound(line.horizontalAdvance()) : 0;
    } else {
        // The glyphs of the shaping that measures the word are what its drawings draw, however much
        // later they come.
        w.width = Shape(w, s);
    }
    return w.width;
}

int FontFace::Shape(Word& w, const QString& s) {
    std::shared_ptr<QTextLayout> layout = ShapeLine(s, font);
    const QTextLine line = layout->lineAt(0);
    w.lineAscent = line.isValid() ? line.ascent() : 0;
    // Glyph runs draw plain text fastest; Qt measures the lines of underlined and struck-out runs apart
    // from drawText, a pixel shorter at times, so decorated text keeps the layout and draws it as
    // drawText would.
    if (decorated_)
        w.layout = std::move(layout);
    else if (line.isValid())
        w.runs = line.glyphRuns();
    w.shaped = true;
    return line.isValid() ? qRound(line.horizontalAdvance()) : 0;
}

QRect FontFace::Ink(const QString& s) {
    if (s.isEmpty()) return QRect();
    const int width = Width(s);
    Word& w = Find(s);
    if (w.ink) return *w.ink;
    // Letters reach past the word's advance only at its ends (bearings); rows by the letters' own boxes,
    // known once per letter. Measuring the whole word's box would shape it again.
    int top = 0, bottom = 0;
    for (QChar c : s) {
        auto it = letters_.constFind(c.unicode());
        if (it == letters_.constEnd()) it = letters_.insert(c.unicode(), metrics.boundingRect(c));
        top = std::min(top, it->top());
        bottom = std::max(bottom, it->bottom());
    }
    const int left = std::min(0, metrics.leftBearing(s.front()));
    const int right = std::max(width, width - metrics.rightBearing(s.back()));
    w.ink = QRect(QPoint(left, top), QPoint(right - 1, bottom));  // right and bottom inside
    return *w.ink;
}

void FontFace::Draw(QPainter& p, int x, int baseline, const QString& s) {
    if (s.isEmpty()) return;
    if (!Simple(s)) {
        ShapeAndDraw(p, x, baseline, s);
        return;
    }
    Word& w = Find(s);
    // A plain face's word draws the glyph runs it was measured by. A decorated face's word just measured
    // draws from the layout measured; other text drawn once is drawn as it is; from its second time on,
    // from glyph runs (or the layout) shaped then.
    if (!w.shaped && fresh_.layout && fresh_.text == s) {
        w.drawn = true;
        fresh_.layout->draw(&p, QPointF(x, baseline - fresh_.lineAscent));
        return;
    }
    if (!w.shaped && !w.drawn) {
        w.drawn = true;
        ShapeAndDraw(p, x, baseline, s);
        return;
    }
    if (!w.shaped) Shape(w, s);
    const QPointF origin(x, baseline - w.lineAscent);
    if (w.layout) {
        w.layout->draw(&p, origin);
        return;
    }
    for (const QGlyphRun& run : w.runs) p.drawGlyphRun(origin, run);
}

namespace {
// The fields MakeQFont reads are the font's identity: a GDI font never changes once made, and a changed font
// object makes a new one, which finds its own face.
auto Identity(const LOGFONTA& lf) {
    return std::tuple(lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut,
                      lf.lfPitchAndFamily,
                      std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
}
using FaceKey = std::tuple<LONG, LONG, BYTE, BYTE, BYTE, BYTE, std::string>;
}  // namespace

std::shared_ptr<FontFace> FaceOf(const LOGFONTA& lf) {
    platform::EnsureQtApplication();
    if (!OnAppThread()) return std::make_shared<FontFace>(lf);
    // Text calls in a row mostly use the font of the call before.
    static LOGFONTA lastFont{};
    static std::shared_ptr<FontFace> last;
    const auto identity = Identity(lf);
    if (last && identity == Identity(lastFont)) return last;
    static auto* faces = new std::map<FaceKey, std::shared_ptr<FontFace>>;
    FaceKey key(identity);
    auto it = faces->find(key);
    if (it == faces->end()) {
        constexpr size_t kMaxFaces = 32;
        if (faces->size() >= kMaxFaces) faces->clear();
        it = faces->emplace(std::move(key), std::make_shared<FontFace>(lf)).first;
    }
    lastFont = lf;
    last = it->second;
    return last;
}

}  // namespace platform::gdi::detail

uint64_t platform::gdi::TextShapings() {
    return detail::shapings.load(std::memory_order_relaxed);
}

using namespace platform::gdi::detail;

namespace {

struct Line {
    QString text;
    int underline = -1;  // index of the character after a prefix "&"
};

class TextLayout {
  public:
    TextLayout(FontFace& face, bool expandTabs, int tabChars) : face_(face), expandTabs_(expandTabs) {
        tabWidth_ = expandTabs ? std::max(1, tabChars * std::max(1, face.metrics.averageCharWidth())) : 1;
    }
    const QFontMetrics& metrics() const { return face_.metrics; }
    FontFace& face() const { return face_; }

    int width(const QString& s) const {
        if (!expandTabs_) return face_.Width(s);
        int x = 0;
        const auto parts = s.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) x = (x / tabWidth_ + 1) * tabWidth_;
            x += face_.Width(parts[i]);
        }
        return x;
    }

    void draw(QPainter& p, int x, int baseline, const QString& s) const {
        if (!expandTabs_) {
            face_.Draw(p, x, baseline, s);
            return;
        }
        int cx = 0;
        const auto parts = s.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) cx = (cx / tabWidth_ + 1) * tabWidth_;
            face_.Draw(p, x + cx, baseline, parts[i]);
            cx += face_.Width(parts[i]);
        }
    }

  private:
    FontFace& face_;
    bool expandTabs_;
    int tabWidth_;
};

// "&x" underlines x, "&&" is a literal "&"; a trailing "&" is dropped.
Line StripPrefix(const QString& s) {
    if (!s.contains(QLatin1Char('&'))) return Line{s, -1};
    Line line;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
                line.text += QLatin1Char('&');
                ++i;
            } else if (i + 1 < s.size()) {
                line.underline = int(line.text.size());
            }
            continue;
        }
        line.text += s[i];
    }
    return line;
}

// Greedy breaking at spaces; a word wider than the line stays whole on a line of its own.
std::vector<Line> Wrap(const Line& para, int avail, const TextLayout& layout) {
    std::vector<Line> out;
    const QString& t = para.text;
    qsizetype start = 0;
    for (;;) {
        qsizetype fit = -1, pos = start;
        for (;;) {
            qsizetype sp = t.indexOf(QLatin1Char(' '), pos);
            if (sp < 0) sp = t.size();
            bool fits = layout.width(t.mid(start, sp - start)) <= avail;
            if (fit >= 0 && !fits) break;
            fit = sp;
            if (sp >= t.size() || !fits) break;
            pos = sp + 1;
        }
        Line line{t.mid(start, fit - start), -1};
        if (para.underline >= start && para.underline < fit) line.underline = int(para.underline - start);
        out.push_back(line);
        start = fit;
        while (start < t.size() && t[start] == QLatin1Char(' ')) ++start;
        if (start >= t.size()) break;
    }
    return out;
}

void Ellipsis(Line& line, int avail, const TextLayout& layout) {
    if (layout.width(line.text) <= avail) return;
    const QString dots = QStringLiteral("...");
    qsizetype keep = line.text.size();
    while (keep > 0 && layout.width(line.text.left(keep) + dots) > avail) --keep;
    line.text = line.text.left(keep) + dots;
    if (line.underline >= keep) line.underline = -1;
}

// The painter text keeps open on the 32-bit surface it last drew on, so that consecutive text calls share
// it; it ends before anything else reads or changes that bitmap (EndTextPainterOn).
// The bitmap's pixels as an image whose painter takes logical pixels and draws at device resolution.
QImage SurfaceImage(BitmapData& b, int firstRow = 0, int rows = -1) {
    QImage image(reinterpret_cast<uchar*>(b.data() + size_t(firstRow) * size_t(b.width)), b.width,
                 rows < 0 ? b.height : rows, b.width * 4, QImage::Format_RGB32);
    if (b.ratio != 1.0) image.setDevicePixelRatio(b.ratio);
    return image;
}

struct OpenPainter {
    std::shared_ptr<BitmapData> bitmap;
    QImage image;
    QPainter painter;
    std::shared_ptr<FontFace> face;  // whose font the painter has
    explicit OpenPainter(std::shared_ptr<BitmapData> b)
        : bitmap(std::move(b)), image(SurfaceImage(*bitmap)), painter(&image) {
        // Text is smoothed as the desktop's own text is; shapes stay hard-edged.
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
};

OpenPainter*& Open() {
    static OpenPainter* open = nullptr;
    return open;
}

// Runs `paint` with a QPainter over the DC's surface and the face whose font that painter has (null for a
// fresh painter); 1-bpp surfaces are snapped back to black and white.
template <typename Paint>
void PaintOn(DC& dc, const QRect& touched, bool cut, Paint paint) {
    std::shared_ptr<BitmapData> b = TextSurface(dc);
    if (!b) return;
    // The touched part in device pixels.
    const QRect logical = touched.intersected(QRect(0, 0, b->logicalWidth, b->logicalHeight));
    const int top = int(b->Device(logical.top())), bottom = int(b->Device(int64_t(logical.bottom()) + 1));
    if (b->bpp == 32 && cut) {
        // A clip costs smoothed glyphs a pass over the painted image's rows: clipped text is painted on
        // an image of the touched rows only.
        if (logical.isEmpty()) return;
        QImage band = SurfaceImage(*b, top, bottom - top);
        QPainter p(&band);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Logical units that move the band's first device row to the top.
        p.translate(0, -top / b->ratio);
        std::shared_ptr<FontFace> none;
        paint(p, none);
        return;
    }
    if (b->bpp == 32 && OnAppThread()) {
        OpenPainter*& open = Open();
        if (open && (open->bitmap != b || open->image.constBits() != reinterpret_cast<uchar*>(b->data())))
            EndTextPainterOn(open->bitmap.get());
        if (!open) open = new OpenPainter(b);
        paint(open->painter, open->face);
        return;
    }
    QImage img = SurfaceImage(*b);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setRenderHint(QPainter::Antialiasing, false);
        std::shared_ptr<FontFace> none;
        paint(p, none);
    }
    if (b->bpp == 1 && !logical.isEmpty()) {
        const int left = int(b->Device(logical.left())), right = int(b->Device(int64_t(logical.right()) + 1));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) b->at(x, y) = NearestMono(ToColorRef(b->at(x, y)));
    }
}

QColor Colour(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

}  // namespace

void platform::gdi::detail::EndTextPainterOn(const BitmapData* bitmap) {
    OpenPainter*& open = Open();
    if (!open || !bitmap || open->bitmap.get() != bitmap) return;
    delete open;  // the painter ends before its image goes
    open = nullptr;
}

namespace {

int DrawTextCore(HDC hdc, const char* text, int count, LPRECT rc, UINT format, LPDRAWTEXTPARAMS params) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || !text || !rc) return 0;
    // The caller's text is read here, in code that can raise a fault as a run-time error, and not in the C
    // library or Qt, which are taken never to throw: a bad pointer then reaches the caller's trap.
    std::string copy;
    for (size_t i = 0; count < 0 || i < size_t(count); ++i) {
        const char c = static_cast<const volatile char*>(text)[i];
        if (!c) break;
        copy += c;
    }
    if (params) params->uiLengthDrawn = UINT(copy.size());
    QString all = QString::fromUtf8(copy.data(), qsizetype(copy.size()));
    const std::shared_ptr<FontFace> face = FaceOf(SelectedFont(*dc));
    int tabChars = (params && (format & DT_TABSTOP) && params->iTabLength > 0) ? params->iTabLength : 8;
    TextLayout layout(*face, (format & DT_EXPANDTABS) != 0, tabChars);
    const QFontMetrics& m = layout.metrics();
    int leftMargin = params ? params->iLeftMargin : 0, rightMargin = params ? params->iRightMargin : 0;
    int64_t left = int64_t(rc->left) + leftMargin, right = int64_t(rc->right) - rightMargin;
    int avail = int(std::clamp<int64_t>(right - left, 0, INT32_MAX));

    std::vector<QString> paras;
    if (format & DT_SINGLELINE) {
        QString one = all;
        one.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        paras.push_back(one);
    } else if (!all.isEmpty()) {
        if (!all.contains(QLatin1Char('\r')) && !all.contains(QLatin1Char('\n'))) {
            paras.push_back(all);
        } else {
            QString norm = all;
            norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                .replace(QLatin1Char('\r'), QLatin1Char('\n'));
            for (const QString& p : norm.split(QLatin1Char('\n'))) paras.push_back(p);
        }
    }
    std::vector<Line> lines;
    for (const QString& p : paras) {
        Line para = (format & DT_NOPREFIX) ? Line{p, -1} : StripPrefix(p);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            for (Line& l : Wrap(para, avail, layout)) lines.push_back(l);
        } else {
            lines.push_back(para);
        }
    }
    if (format & DT_END_ELLIPSIS)
        for (Line& l : lines) Ellipsis(l, avail, layout);

    int lineHeight =
        face->ascent + face->descent + ((format & DT_EXTERNALLEADING) ? std::max(0, m.leading()) : 0);
    int total = int(lines.size()) * lineHeight;
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, layout.width(l.text));

    if (format & DT_CALCRECT) {
        rc->right = LONG(std::clamp<int64_t>(left + widest + rightMargin, INT32_MIN, INT32_MAX));
        rc->bottom = LONG(std::clamp<int64_t>(int64_t(rc->top) + total, INT32_MIN, INT32_MAX));
        return total;
    }
    int64_t y = rc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = rc->top + (int64_t(rc->bottom) - rc->top - total) / 2;
        if (format & DT_BOTTOM) y = int64_t(rc->bottom) - total;
    }
    int result = int(y - rc->top) + total;
    if (lines.empty()) return result;

    QRect clip(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1));
    QRect touched = (format & DT_NOCLIP) ? QRect(0, 0, INT32_MAX / 2, INT32_MAX / 2) : clip;
    const auto LineLeft = [&](int w) {
        int64_t x = left;
        if (format & DT_CENTER) x = left + (int64_t(avail) - w) / 2;
        if (format & DT_RIGHT) x = right - w;
        return x;
    };
    // Text is clipped only where it reaches past the rectangle (see PaintOn).
    bool cut = !(format & DT_NOCLIP) && (format & DT_EXPANDTABS);
    for (size_t i = 0; i < lines.size() && !(format & DT_NOCLIP) && !cut; ++i) {
        const int w = layout.width(lines[i].text);
        const int64_t x = LineLeft(w), top = y + int64_t(i) * lineHeight;
        const QRect ink = face->Ink(lines[i].text);
        cut = x + ink.left() < clip.left() || x + ink.right() > clip.right() ||
              top + face->ascent + ink.top() < clip.top() ||
              top + face->ascent + ink.bottom() > clip.bottom() ||
              // the cell an opaque background fills, and an underline's row
              (w > 0 && (x < clip.left() || x + w - 1 > clip.right() || top < clip.top() ||
                         top + lineHeight - 1 > clip.bottom()));
    }
    PaintOn(*dc, touched, cut, [&](QPainter& p, std::shared_ptr<FontFace>& painterFace) {
        if (cut)
            p.setClipRect(clip);
        else
            p.setClipping(false);
        if (painterFace != face) {
            p.setFont(face->font);
            painterFace = face;
        }
        QColor fg = Colour(dc->textColor);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            int w = layout.width(l.text);
            int64_t x = LineLeft(w);
            int top = int(y + int64_t(i) * lineHeight);
            if (dc->bkMode == OPAQUE) p.fillRect(QRect(int(x), top, w, lineHeight), Colour(dc->bkColor));
            p.setPen(fg);
            layout.draw(p, int(x), top + face->ascent, l.text);
            if (l.underline >= 0 && l.underline < l.text.size()) {
                int ux = int(x) + layout.width(l.text.left(l.underline));
                int uw = m.horizontalAdvance(l.text.mid(l.underline, 1));
                p.fillRect(QRect(ux, top + face->ascent + 1, std::max(1, uw), 1), fg);
            }
        }
    });
    return result;
}

}  // namespace

int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    return DrawTextCore(hdc, lpchText, cchText, lprc, format, nullptr);
}

int WINAPI DrawTextExA(HDC hdc, LPSTR lpchText, int cchText, LPRECT lprc, UINT format,
                       LPDRAWTEXTPARAMS lpdtp) {
    if (lpdtp && lpdtp->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
    return DrawTextCore(hdc, lpchText, cchText, lprc, format, lpdtp);
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
    const std::shared_ptr<FontFace> face = FaceOf(SelectedFont(*dc));
    psizl->cx = face->Width(QString::fromUtf8(lpString, c));
    psizl->cy = face->ascent + face->descent;
    return TRUE;
}
