// Painting a wizard-sized panel: the whole repaint of a panel control in a window (tiled picture,
// three-dimensional frame, caption, picture) against the same picture painted with Qt alone, and its
// parts; a formatted label of 2,000 words of mixed mark-up laid out and painted against the same words
// drawn with Qt alone; an auto-sized label growing to 2,000 and 10,000 words against Qt alone; and short
// captions on a transparent auto-sized label after a wide one against a label that never was wide.
#include <benchmark/benchmark.h>
#include <forms/Form.h>
#include <gdi/StdPicture.h>
#include <rt/App.h>
#include <windows.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/MedianRatio.h"
#include "controls/modGDIDrawing.h"
#include "controls/pcmPainting.h"
#include "controls/pucFontLabel.h"
#include "controls/pucPanel.h"

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15, .EXEName = "Marlop")

// The wizard's shared module-level variables are not part of this program.
std::string qltComponentGlobals() {
    return {};
}

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Panel {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Panel() {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Panel() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    int32_t Number() const { return controls::HandleValue(dc); }
};

HBITMAP Pattern(int w, int h, bool withMask) {
    std::vector<uint32_t> bits(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits[size_t(y) * size_t(w) + size_t(x)] =
                withMask && (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) > (w / 2) * (w / 2)
                    ? 0x00FF00FFu
                    : uint32_t(((x * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | 0x40);
    return CreateBitmap(w, h, 1, 32, bits.data());
}

void BM_TileBackground(benchmark::State& state) {
    Panel panel;
    auto painter = rt::New<pcmPainting>();
    auto tile = platform::gdi::StdPicture::FromBitmap(Pattern(138, 138, false));
    for (auto _ : state) painter->TileImage(panel.Number(), tile.Get(), 0, 0, kWidth, kHeight);
}
BENCHMARK(BM_TileBackground)->Unit(benchmark::kMillisecond);

// The panel paints its own background first and holds a hollow brush, so the rounded style paints
// only its outline.
void BM_FullFrame(benchmark::State& state) {
    Panel panel;
    SelectObject(panel.dc, GetStockObject(NULL_BRUSH));
    const int32_t style = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        modGDIDrawing::DrawFrameEx(panel.Number(), 0, 0, kWidth, kHeight,
                                   static_cast<modGDIDrawing::BorderStyleConstants>(style), 0xC0C0C0,
                                   0xFFFFFF, 0xE0E0E0, 0x808080, 0x404040, 0x000000, true);
}
BENCHMARK(BM_FullFrame)->Arg(1)->Arg(7)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_TransparentPicture(benchmark::State& state) {
    Panel panel;
    auto painter = rt::New<pcmPainting>();
    const int size = static_cast<int>(state.range(0));
    auto picture = platform::gdi::StdPicture::FromBitmap(Pattern(size, size, true));
    for (auto _ : state) painter->PaintPicture(panel.Number(), picture.ToVariant(), 40, 30);
}
BENCHMARK(BM_TransparentPicture)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

rt::ObjPtr<platform::gdi::StdPicture> Icon() {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = Pattern(32, 32, false);
    info.hbmMask = CreateBitmap(32, 32, 1, 1, nullptr);
    auto icon = platform::gdi::StdPicture::FromIcon(CreateIconIndirect(&info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

// An icon paints through its own mask; disabled, it goes the transparent road onto white first.
void BM_Icon(benchmark::State& state) {
    Panel panel;
    auto painter = rt::New<pcmPainting>();
    auto icon = Icon();
    const bool enabled = state.range(0) != 0;
    for (auto _ : state)
        painter->PaintPicture(panel.Number(), icon.ToVariant(), 40, 30, -1, -1, 0xFF00FF, enabled);
}
BENCHMARK(BM_Icon)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---- the whole panel ----

// The Qt baselines' window: shows an image, as a user control's surface shows its persistent image.
struct Shown : QWidget {
    const QImage* image = nullptr;
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, *image); }
};

class frmBench : public forms::Form {
  public:
    forms::UserControlSite<pucPanel> pnlPage{this, "pnlPage"};
    forms::UserControlSite<pucFontLabel> flbText{this, "flbText"};

  protected:
    void Design() override {
        SetClientSize(kWidth * 15, kHeight * 15);
        SetFont({"Tahoma", 8.25f});
        pnlPage.Move(0, 0, kWidth * 15, kHeight * 15);
        pnlPage.SetProperties({{"BorderStyle", 3},
                               {"Caption", "Select products to include in the Marlop process"},
                               {"CaptionAlignment", 0}});
        flbText.SetContainer(&pnlPage);
        flbText.Move(150, 150, 1600 * 15, 1000 * 15);
        flbText.SetProperties(
            {{"Caption", ""}, {"WordWrap", true}, {"BackColor", 0xFFFFFF}, {"ForeColor", 0}});
    }
};

// With KESMO_PNG_DIR set, what a benchmark painted is saved there to look at and compare.
void SavePicture(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("KESMO_PNG_DIR"))
        image.save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
}

frmBench& Window() {
    static rt::ObjPtr<frmBench> form = [] {
        auto f = rt::New<frmBench>();
        f->Show();
        f->flbText.SetVisible(false);
        return f;
    }();
    return *form;
}

// A repaint of the panel: background tiled with a 138 x 138 picture, a 32 x 32 picture, the caption and
// the raised three-dimensional frame into its image, then the window shown from the image.
void BM_PanelPaint(benchmark::State& state) {
    frmBench& form = Window();
    pucPanel& panel = *form.pnlPage;
    panel.SetTilePicture(platform::gdi::StdPicture::FromBitmap(Pattern(138, 138, false)));
    panel.SetPicture(platform::gdi::StdPicture::FromBitmap(Pattern(32, 32, true)));
    QWidget* surface = form.pnlPage.Widget();
    for (auto _ : state) {
        panel.Refresh();
        surface->repaint();
    }
    SavePicture(surface->grab().toImage(), "bench_panel");
    panel.SetTilePicture(nullptr);
    panel.SetPicture(nullptr);
}
BENCHMARK(BM_PanelPaint)->Unit(benchmark::kMillisecond);

// The same picture painted with Qt alone into an image of the same size that a widget of the same size
// shows: tiles, the picture through its mask, the caption and the frame's four pairs of lines.
void BM_PanelPaintQt(benchmark::State& state) {
    Window();  // Qt runs
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QImage tile(138, 138, QImage::Format_RGB32), picture(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 138; ++y)
        for (int x = 0; x < 138; ++x) tile.setPixel(x, y, qRgb((x * 3) & 0xFF, (y * 5) & 0xFF, 0x40));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, (x - 16) * (x - 16) + (y - 16) * (y - 16) > 256 ? 0u : 0xFF000040u);
    const QPixmap tiles = QPixmap::fromImage(tile);
    QFont font("DejaVu Sans Condensed");
    font.setPixelSize(11);
    Window();
    Shown widget;
    widget.image = &image;
    widget.resize(kWidth, kHeight);
    widget.show();
    for (auto _ : state) {
        QPainter p(&image);
        p.drawTiledPixmap(0, 0, kWidth, kHeight, tiles);
        p.drawImage(kWidth - 32 - 9, (kHeight - 32) / 2, picture);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(7, 7, 400, kHeight), Qt::AlignLeft | Qt::AlignTop,
                   "Select products to include in the Marlop process");
        const QColor light(255, 255, 255), lightDk(224, 224, 224), shadow(128, 128, 128),
            shadowDk(64, 64, 64);
        for (int ring = 0; ring < 2; ++ring) {
            const int l = ring, t = ring, r = kWidth - 1 - ring, b = kHeight - 1 - ring;
            p.setPen(ring ? lightDk : light);
            p.drawLine(l, t, r, t);
            p.drawLine(l, t, l, b);
            p.setPen(ring ? shadow : shadowDk);
            p.drawLine(l, b, r, b);
            p.drawLine(r, t, r, b);
        }
        p.end();
        widget.repaint();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PanelPaintQt)->Unit(benchmark::kMillisecond);

// ---- the formatted label ----

// 2,000 words (or `count`) with a command every few words: bold, italic, underline, colour, size, line
// breaks. With a round above 0 every word carries its number and the round's, so no word of it has been
// drawn before.
std::string MixedMarkup(int round = 0, int count = 2000) {
    static const char* const words[] = {"Kesmo",    "Marlop", "checks", "the",      "maker's", "web",
                                        "service",  "for",    "newer",  "versions", "of",      "installed",
                                        "products", "and",    "shows",  "results"};
    static const char* const commands[] = {"|b=1|",     "|b=0|",    "|i=1|",           "|i=0|",
                                           "|u=1|",     "|u=0|",    "|color=q12|",     "|color=0|",
                                           "|size=10|", "|size=8|", "|color=0,128,0|", "|br|"};
    std::string caption;
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 4) caption += commands[(i / 5) % 12];
        caption += words[i % 16];
        if (round > 0) caption += std::to_string(round) + "-" + std::to_string(i);
        caption += ' ';
    }
    return caption;
}

void BM_LabelPaint(benchmark::State& state) {
    frmBench& form = Window();
    form.flbText.SetVisible(true);
    pucFontLabel& label = *form.flbText;
    label.SetCaption(MixedMarkup());
    QWidget* surface = form.flbText.Widget();
    for (auto _ : state) {
        label.Refresh();
        surface->repaint();
    }
    SavePicture(surface->grab().toImage(), "bench_label");
    label.SetEnabled(false);
    label.Refresh();
    SavePicture(surface->grab().toImage(), "bench_label_disabled");
    label.SetEnabled(true);
    label.SetCaption("");
    form.flbText.SetVisible(false);
}
BENCHMARK(BM_LabelPaint)->Unit(benchmark::kMillisecond);

// The label with words it has never drawn: each repetition a new caption of 2,000 fresh words, painted. With
// `disabled`, that paint is not timed and Enabled is turned off after it (timed): the first disabled paint of
// a label painted enabled, as a check run disables the wizard's labels.
void LabelNewWords(benchmark::State& state, bool disabled) {
    frmBench& form = Window();
    form.flbText.SetVisible(true);
    pucFontLabel& label = *form.flbText;
    QWidget* surface = form.flbText.Widget();
    static int round = 0;
    for (auto _ : state) {
        if (disabled) {
            state.PauseTiming();
            label.SetEnabled(true);
        }
        label.SetCaption(MixedMarkup(++round));  // paints
        surface->repaint();
        if (!disabled) continue;
        state.ResumeTiming();
        label.SetEnabled(false);
        surface->repaint();
    }
    label.SetEnabled(true);
    label.SetCaption("");
    form.flbText.SetVisible(false);
}
void BM_LabelPaintNewWords(benchmark::State& state) {
    LabelNewWords(state, false);
}
void BM_LabelFirstDisabledPaint(benchmark::State& state) {
    LabelNewWords(state, true);
}
BENCHMARK(BM_LabelPaintNewWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelFirstDisabledPaint)->Unit(benchmark::kMillisecond);

// The same words laid out with Qt alone: per word its font from the commands before it, measured, wrapped
// at the same width and drawn, into an image that a widget of the same size shows.
struct LabelWord {
    QString text;
    QFont font;
    QColor colour;
    bool breakBefore;
};

// The Qt baseline's image and the window that shows it, as big as the label.
struct QtLabel {
    frmBench& form = Window();  // Qt runs before the widget is made
    std::vector<LabelWord> words;
    QImage image{1600, 1000, QImage::Format_RGB32};
    Shown widget;
    QtLabel() {
        widget.image = &image;
        widget.resize(1600, 1000);
        widget.show();
    }
    void Paint(const std::string& caption) {
        // Parse as the label does: commands between bars, words at blanks.
        words.clear();
        QFont font("DejaVu Sans Condensed");
        font.setPixelSize(11);
        QColor colour = Qt::black;
        bool pendingBreak = false;
        size_t i = 0;
        while (i < caption.size()) {
            if (caption[i] == '|') {
                const size_t end = caption.find('|', i + 1);
                const std::string command = caption.substr(i + 1, end - i - 1);
                i = end + 1;
                if (command == "br")
                    pendingBreak = true;
                else if (command[0] == 'b')
                    font.setBold(command[2] == '1');
                else if (command[0] == 'i')
                    font.setItalic(command[2] == '1');
                else if (command[0] == 'u')
                    font.setUnderline(command[2] == '1');
                else if (command[0] == 's')
                    font.setPixelSize(command == "size=10" ? 13 : 11);
                else
                    colour = command == "color=q12" ? QColor(255, 0, 0)
                             : command == "color=0" ? Qt::black
                                                    : QColor(0, 128, 0);
                continue;
            }
            const size_t blank = caption.find(' ', i);
            words.push_back(
                {QString::fromStdString(caption.substr(i, blank - i)), font, colour, pendingBreak});
            pendingBreak = false;
            i = blank + 1;
        }
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        const int space = QFontMetrics(words.front().font).horizontalAdvance(' ');
        const int height = QFontMetrics(words.front().font).height();
        int left = 1, top = 0;
        for (const LabelWord& w : words) {
            if (w.breakBefore) {
                left = 0;
                top += height;
            }
            const QFontMetrics metrics(w.font);
            const int width = metrics.horizontalAdvance(w.text);
            if (left + width >= image.width()) {
                left = 1;
                top += height;
            }
            p.setFont(w.font);
            p.setPen(w.colour);
            p.drawText(left, top + metrics.ascent(), w.text);
            left += width + space;
        }
        p.end();
        widget.repaint();
        benchmark::DoNotOptimize(image.constBits());
    }
};

void BM_LabelPaintQt(benchmark::State& state) {
    const std::string caption = MixedMarkup();
    QtLabel qt;
    for (auto _ : state) qt.Paint(caption);
}
BENCHMARK(BM_LabelPaintQt)->Unit(benchmark::kMillisecond);

void BM_LabelPaintNewWordsQt(benchmark::State& state) {
    QtLabel qt;
    static int round = 0;
    for (auto _ : state) qt.Paint(MixedMarkup(++round));
}
BENCHMARK(BM_LabelPaintNewWordsQt)->Unit(benchmark::kMillisecond);

// ---- the auto-sized label ----

constexpr int kAutoWidth = 600;

class frmAutoSize : public forms::Form {
  public:
    forms::UserControlSite<pucFontLabel> flbGrowing{this, "flbGrowing"};
    forms::UserControlSite<pucFontLabel> flbFitting{this, "flbFitting"};
    forms::UserControlSite<pucFontLabel> flbOnceWide{this, "flbOnceWide"};

  protected:
    void Design() override {
        SetClientSize(1600 * 15, 1000 * 15);
        SetFont({"Tahoma", 8.25f});
        // Fixed width, the height following the text, as the wizard's page headers.
        flbGrowing.Move(0, 0, kAutoWidth * 15, 195);
        flbGrowing.SetProperties({{"Caption", ""},
                                  {"AutoSize", true},
                                  {"WordWrap", true},
                                  {"BackColor", 0xFFFFFF},
                                  {"ForeColor", 0}});
        // Transparent, its width following the text.
        for (auto* site : {&flbFitting, &flbOnceWide}) {
            site->Move(0, 0, 1500, 195);
            site->SetProperties({{"Caption", ""}, {"AutoSize", true}, {"BackStyle", 0}, {"ForeColor", 0}});
        }
    }
};

frmAutoSize& AutoSizeWindow() {
    static rt::ObjPtr<frmAutoSize> form = [] {
        auto f = rt::New<frmAutoSize>();
        f->Show();
        return f;
    }();
    return *form;
}

// A caption of `words` words set on a label with auto size and word wrap: laid out and painted as the
// label grows line by line to the text's height, then shown.
void LabelGrowing(benchmark::State& state, int words) {
    frmAutoSize& form = AutoSizeWindow();
    pucFontLabel& label = *form.flbGrowing;
    QWidget* surface = form.flbGrowing.Widget();
    const std::string caption = MixedMarkup(0, words);
    for (auto _ : state) {
        label.SetRedraw(false);
        form.flbGrowing.SetHeight(195);
        label.SetCaption(caption);
        label.SetRedraw(true);  // paints, growing
        surface->repaint();
    }
    state.counters["height_px"] = form.flbGrowing.Height() / 15.0;
    SavePicture(surface->grab().toImage().copy(0, 0, kAutoWidth, 400), "bench_label_growing");
    label.SetCaption("");
}

// The same words with Qt alone: laid out at the same width into an image as tall as the label grows.
void LabelGrowingQt(benchmark::State& state, int words) {
    frmAutoSize& form = AutoSizeWindow();
    const std::string caption = MixedMarkup(0, words);
    form.flbGrowing->SetCaption(caption);
    const int height = std::min(16384, form.flbGrowing.Height() / 15);
    form.flbGrowing->SetCaption("");
    QtLabel qt;
    qt.image = QImage(kAutoWidth, height, QImage::Format_RGB32);
    qt.widget.resize(kAutoWidth, std::min(height, 1000));
    for (auto _ : state) qt.Paint(caption);
}

void BM_LabelGrowing2k(benchmark::State& state) {
    LabelGrowing(state, 2000);
}
void BM_LabelGrowing2kQt(benchmark::State& state) {
    LabelGrowingQt(state, 2000);
}
void BM_LabelGrowing10k(benchmark::State& state) {
    LabelGrowing(state, 10000);
}
void BM_LabelGrowing10kQt(benchmark::State& state) {
    LabelGrowingQt(state, 10000);
}
BENCHMARK(BM_LabelGrowing2k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelGrowing2kQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelGrowing10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelGrowing10kQt)->Unit(benchmark::kMillisecond);

// 20 short captions on a transparent auto-sized label: after one wide caption, or on a label that never
// was wide.
void LabelSmallAgain(benchmark::State& state, bool afterWide) {
    frmAutoSize& form = AutoSizeWindow();
    auto& site = afterWide ? form.flbOnceWide : form.flbFitting;
    pucFontLabel& label = *site;
    QWidget* surface = site.Widget();
    if (afterWide) {
        label.SetCaption(MixedMarkup(0, 2000));  // grows to the widest a label may be
        label.SetCaption("Ready");
    }
    for (auto _ : state)
        for (int i = 0; i < 20; ++i) {
            label.SetCaption(i % 2 ? "Checking products" : "Ready");
            surface->repaint();
        }
    state.counters["width_px"] = site.Width() / 15.0;
    label.SetCaption("");
}
void BM_LabelSmallNeverWide(benchmark::State& state) {
    LabelSmallAgain(state, false);
}
void BM_LabelSmallAfterWide(benchmark::State& state) {
    LabelSmallAgain(state, true);
}
BENCHMARK(BM_LabelSmallNeverWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelSmallAfterWide)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::Main(argc, argv,
                            {{"BM_PanelPaint", "BM_PanelPaintQt", "x_qt"},
                             {"BM_LabelPaint", "BM_LabelPaintQt", "x_qt"},
                             {"BM_LabelPaintNewWords", "BM_LabelPaintNewWordsQt", "x_qt"},
                             {"BM_LabelFirstDisabledPaint", "BM_LabelPaintNewWords", "x_enabled"},
                             {"BM_LabelGrowing2k", "BM_LabelGrowing2kQt", "x_qt"},
                             {"BM_LabelGrowing10k", "BM_LabelGrowing10kQt", "x_qt"},
                             {"BM_LabelGrowing10k", "BM_LabelGrowing2k", "x_2k"},
                             {"BM_LabelSmallAfterWide", "BM_LabelSmallNeverWide", "x_never_wide"}});
}
