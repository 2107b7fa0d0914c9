// GDI drawing costs: tiling a full-HD bitmap, a full fill and a masked icon draw.
#include <benchmark/benchmark.h>
#include <windows.h>

namespace {

struct Surface {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Surface(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bmp = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bmp);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

void BM_TileFullHd(benchmark::State& state) {
    Surface target(1920, 1080), tile(138, 138);
    PatBlt(tile.dc, 0, 0, 138, 138, WHITENESS);
    for (auto _ : state) {
        for (int x = 0; x < 1920; x += 138)
            for (int y = 0; y < 1080; y += 138)
                BitBlt(target.dc, x, y, std::min(138, 1920 - x), std::min(138, 1080 - y), tile.dc, 0, 0,
                       SRCCOPY);
    }
}
BENCHMARK(BM_TileFullHd);

void BM_FillRectFullHd(benchmark::State& state) {
    Surface target(1920, 1080);
    HBRUSH brush = CreateSolidBrush(RGB(12, 34, 56));
    RECT r{0, 0, 1920, 1080};
    for (auto _ : state) FillRect(target.dc, &r, brush);
    DeleteObject(brush);
}
BENCHMARK(BM_FillRectFullHd);

void BM_MaskedIcon(benchmark::State& state) {
    Surface target(64, 64);
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 32, 32);
    ReleaseDC(nullptr, screen);
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    for (auto _ : state) DrawIconEx(target.dc, 16, 16, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    DeleteObject(mask);
    DeleteObject(colour);
}
BENCHMARK(BM_MaskedIcon);

}  // namespace
BENCHMARK_MAIN();
