// Fonts and text: glyphs are drawn by Qt straight into the bitmap's pixels.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

#include "forms/qtapp.h"
#include "gdi/GdiState.h"

namespace platform::gdi::detail {

QFont MakeQFont(const LOGFONTA& lf) {
    platform::EnsureQtApplication();
    // The platform's own dialog faces are not on a Linux desktop: they fall back to the desktop's
    // sans-serif through fontconfig.
    static const char* const kSans[] = {
        "",       "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma",
        "System", "Segoe UI"};
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    QFont f;
    bool sans = false;
    for (const char* name : kSans) sans = sans || qstricmp(face, name) == 0;
    if (sans) {
        f.setFamily(QStringLiteral("Sans Serif"));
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
    // Hard-edged glyphs in exactly the text colour, as the platform's bitmap fonts draw.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

}  // namespace platform::gdi::detail

using namespace platform::gdi::detail;

namespace {

struct Line {
    QString text;
    int underline = -1;  // index of the character after a prefix "&"
};

// Advances of text runs by font, kept between calls: labels measure and draw the same words at every
// repaint, and shaping them again is most of the cost of a paint. Entries are plain numbers, dropped when
// the application object changes (fonts may differ then) and all at once when the table grows large; long
// runs are measured each time, so the table stays small.
class AdvanceCache {
  public:
    int advance(const LOGFONTA& lf, const QFontMetrics& metrics, const QString& s) {
        if (s.isEmpty()) return 0;
        if (s.size() > kMaxLength) return metrics.horizontalAdvance(s);
        QCoreApplication* app = QCoreApplication::instance();
        if (app != app_ || !appAlive_) {
            table_.clear();
            app_ = app;
            appAlive_ = app;
        }
        std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONTA, lfFaceName));
        key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
        key.push_back('\0');
        key.append(reinterpret_cast<const char*>(s.utf16()), size_t(s.size()) * sizeof(char16_t));
        if (auto found = table_.find(key); found != table_.end()) return found->second;
        if (table_.size() >= kMaxEntries) table_.clear();
        const int width = metrics.horizontalAdvance(s);
        table_.emplace(std::move(key), width);
        return width;
    }

  private:
    static constexpr size_t kMaxEntries = 8192;
    static constexpr qsizetype kMaxLength = 256;
    std::unordered_map<std::string, int> table_;
    QCoreApplication* app_ = nullptr;
    QPointer<QCoreApplication> appAlive_;
};

// Used under the GDI lock only.
AdvanceCache& Advances() {
    static auto* cache = new AdvanceCache;  // never destroyed: it may be used during exit
    return *cache;
}

class TextLayout {
  public:
    TextLayout(const LOGFONTA& lf, const QFont& font, bool expandTabs, int tabChars)
        : lf_(lf), font_(font), metrics_(font), expandTabs_(expandTabs), tabChars_(tabChars) {}
    const QFontMetrics& metrics() const { return metrics_; }

    int width(const QString& s) const {
        if (!expandTabs_) return advance(s);
        int x = 0;
        const auto parts = s.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) x = (x / tabWidth() + 1) * tabWidth();
            x += advance(parts[i]);
        }
        return x;
    }

    void draw(QPainter& p, int x, int baseline, const QString& s) const {
        if (!expandTabs_) {
            p.drawText(x, baseline, s);
            return;
        }
        int cx = 0;
        const auto parts = s.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) cx = (cx / tabWidth() + 1) * tabWidth();
            p.drawText(x + cx, baseline, parts[i]);
            cx += advance(parts[i]);
        }
    }

  private:
    int advance(const QString& s) const { return Advances().advance(lf_, metrics_, s); }
    // Only text with tabs needs the average character width.
    int tabWidth() const {
        if (tabWidth_ == 0) tabWidth_ = std::max(1, tabChars_ * std::max(1, metrics_.averageCharWidth()));
        return tabWidth_;
    }

    LOGFONTA lf_;
    QFont font_;
    QFontMetrics metrics_;
    bool expandTabs_;
    int tabChars_;
    mutable int tabWidth_ = 0;
};

// "&x" underlines x, "&&" is a literal "&"; a trailing "&" is dropped.
Line StripPrefix(const QString& s) {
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

// Runs `paint` with a QPainter over the DC's surface; 1-bpp surfaces are snapped back to black and white.
template <typename Paint>
void PaintOn(DC& dc, const QRect& touched, Paint paint) {
    BitmapData* b = Surface(dc);
    if (!b) return;
    QImage img(reinterpret_cast<uchar*>(b->px.data()), b->width, b->height, b->width * 4,
               QImage::Format_RGB32);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        paint(p);
    }
    if (b->bpp == 1) {
        QRect r = touched.intersected(QRect(0, 0, b->width, b->height));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) b->at(x, y) = NearestMono(ToColorRef(b->at(x, y)));
    }
}

QColor Colour(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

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
    const LOGFONTA& lf = SelectedFont(*dc);
    QFont font = MakeQFont(lf);
    int tabChars = (params && (format & DT_TABSTOP) && params->iTabLength > 0) ? params->iTabLength : 8;
    TextLayout layout(lf, font, (format & DT_EXPANDTABS) != 0, tabChars);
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
        QString norm = all;
        norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        for (const QString& p : norm.split(QLatin1Char('\n'))) paras.push_back(p);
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
        m.ascent() + m.descent() + ((format & DT_EXTERNALLEADING) ? std::max(0, m.leading()) : 0);
    int total = int(lines.size()) * lineHeight;
    std::vector<int> widths;
    widths.reserve(lines.size());
    for (const Line& l : lines) widths.push_back(layout.width(l.text));
    const int widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());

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
    PaintOn(*dc, touched, [&](QPainter& p) {
        if (!(format & DT_NOCLIP)) p.setClipRect(clip);
        p.setFont(font);
        QColor fg = Colour(dc->textColor);
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            const int w = widths[i];
            int64_t x = left;
            if (format & DT_CENTER) x = left + (int64_t(avail) - w) / 2;
            if (format & DT_RIGHT) x = right - w;
            int top = int(y + int64_t(i) * lineHeight);
            if (dc->bkMode == OPAQUE) p.fillRect(QRect(int(x), top, w, lineHeight), Colour(dc->bkColor));
            p.setPen(fg);
            layout.draw(p, int(x), top + m.ascent(), l.text);
            if (l.underline >= 0 && l.underline < l.text.size()) {
                int ux = int(x) + layout.width(l.text.left(l.underline));
                int uw = m.horizontalAdvance(l.text.mid(l.underline, 1));
                p.fillRect(QRect(ux, top + m.ascent() + 1, std::max(1, uw), 1), fg);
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
    const LOGFONTA& lf = SelectedFont(*dc);
    QFontMetrics m(MakeQFont(lf));
    psizl->cx = Advances().advance(lf, m, QString::fromUtf8(lpString, c));
    psizl->cy = m.ascent() + m.descent();
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    Lock lock(Mutex());
    DC* dc = FindDC(hdc);
    if (!dc || !lptm) return FALSE;
    const LOGFONTA& lf = SelectedFont(*dc);
    QFont f = MakeQFont(lf);
    QFontMetrics m(f);
    *lptm = TEXTMETRICA{};
    lptm->tmAscent = m.ascent();
    lptm->tmDescent = m.descent();
    lptm->tmHeight = m.ascent() + m.descent();
    lptm->tmInternalLeading = std::max(0, lptm->tmHeight - f.pixelSize());
    lptm->tmExternalLeading = std::max(0, m.leading());
    lptm->tmAveCharWidth = m.averageCharWidth();
    lptm->tmMaxCharWidth = m.maxWidth();
    lptm->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
    lptm->tmDigitizedAspectX = lptm->tmDigitizedAspectY = 96;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFF;
    lptm->tmDefaultChar = '?';
    lptm->tmBreakChar = ' ';
    lptm->tmItalic = lf.lfItalic;
    lptm->tmUnderlined = lf.lfUnderline;
    lptm->tmStruckOut = lf.lfStrikeOut;
    lptm->tmPitchAndFamily = lf.lfPitchAndFamily;
    lptm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    if (c < 0) return FALSE;
    RECT r{x, y, x, y};
    return DrawTextCore(hdc, lpString, c, &r, DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE, nullptr) >= 0;
}
