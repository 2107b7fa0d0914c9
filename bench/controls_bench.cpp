// Painting a wizard-sized panel: the tiled background, a full frame and a transparent picture.
#include <benchmark/benchmark.h>
#include <gdi/StdPicture.h>
#include <rt/App.h>
#include <windows.h>

#include <string>
#include <vector>

#include "controls/modGDIDrawing.h"
#include "controls/pcmPainting.h"

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15)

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

}  // namespace

BENCHMARK_MAIN();
