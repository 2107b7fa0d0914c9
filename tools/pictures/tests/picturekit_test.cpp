// The kit's icon files read back by the platform's picture reader: each depth keeps the colours it promises
// and the mask the picture's transparency, at every size of the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <QImage>

#include <cstdint>
#include <vector>

#include "PictureKit.h"
#include "gdi/gdi.h"

namespace {

constexpr QRgb kTile = qRgb(0x1F, 0x4E, 0x9A);  // outside the VGA palette
constexpr QRgb kSmoothed = qRgb(0x8F, 0xA6, 0xCC);

// A picture with a bit of everything: transparent, barely and mostly opaque pixels, palette colours and
// colours between them.
QImage Sample(int size) {
    QImage image = kit::Canvas(size);
    for (int y = 1; y < size; ++y)
        for (int x = 1; x < size; ++x) image.setPixel(x, y, (x + y) % 3 ? kTile : kSmoothed);
    image.setPixel(2, 1, kit::kVga[kit::Yellow]);
    image.setPixel(3, 1, qRgba(0xFF, 0xFF, 0xFF, 100));
    image.setPixel(4, 1, qRgba(0xFF, 0xFF, 0xFF, 200));
    return image;
}

QRgb NearestVga(QRgb c) {
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixel(0, 0, c);
    kit::SnapToPalette(one);
    return one.pixel(0, 0);
}

struct Read {
    int width = 0;
    std::vector<bool> transparent;
    std::vector<QRgb> colour;  // opaque pixels only
};

Read ReadBack(const std::vector<unsigned char>& file, int size) {
    Read read;
    platform::gdi::LoadedPicture picture;
    std::string error;
    EXPECT_TRUE(platform::gdi::LoadPictureBytes(file.data(), file.size(), size, picture, &error)) << error;
    if (!picture.icon) return read;
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(picture.icon, &info));
    const platform::gdi::PixelView mask = platform::gdi::BitmapPixels(info.hbmMask);
    const platform::gdi::PixelView colour = platform::gdi::BitmapPixels(info.hbmColor);
    read.width = colour.width;
    for (int y = 0; y < colour.height; ++y)
        for (int x = 0; x < colour.width; ++x) {
            read.transparent.push_back((mask.pixels[y * mask.stride / 4 + x] & 0xFFFFFF) != 0);
            read.colour.push_back(read.transparent.back() ? 0 : colour.pixels[y * colour.stride / 4 + x]);
        }
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(picture.icon);
    return read;
}

TEST(PictureKit, EachDepthKeepsItsColoursAndTheMaskAtEverySize) {
    const struct {
        kit::Depth depth;
        int bits, paletteEntries;
    } depths[] = {{kit::Depth::Vga, 4, 16}, {kit::Depth::TrueColour, 32, 0}};
    for (const auto& d : depths) {
        const std::vector<unsigned char> file = kit::IconBytes({Sample(16), Sample(32)}, d.depth);
        // Each entry and each image header says the depth: 4 bits with a 16-colour palette, or 32 without.
        for (int entry = 0; entry < 2; ++entry) {
            const size_t at = 6 + 16 * size_t(entry);
            EXPECT_EQ(file[at + 2], d.paletteEntries);
            EXPECT_EQ(file[at + 6] | file[at + 7] << 8, d.bits);
            const size_t image = file[at + 12] | file[at + 13] << 8;
            EXPECT_EQ(file[image + 14] | file[image + 15] << 8, d.bits);
        }
        for (int size : {16, 32}) {
            const QImage drawn = Sample(size);
            const Read read = ReadBack(file, size);
            ASSERT_EQ(read.width, size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QRgb p = drawn.pixel(x, y);
                    const size_t i = size_t(y * size + x);
                    SCOPED_TRACE(testing::Message()
                                 << d.bits << " bits, " << size << " px, at " << x << "," << y);
                    // Less than half opaque is transparent; the rest is opaque in full.
                    ASSERT_EQ(read.transparent[i], qAlpha(p) < 128);
                    if (read.transparent[i]) continue;
                    const QRgb expected =
                        d.depth == kit::Depth::TrueColour ? (p | 0xFF000000u) : NearestVga(p);
                    ASSERT_EQ(read.colour[i] | 0xFF000000u, expected);
                }
        }
    }
}

}  // namespace
