// The picture reader on files built here byte by byte: each depth, row order, icon choice, and damage.
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "gdi/gdi.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::gdi::LoadedPicture;
using platform::gdi::LoadPictureBytes;

void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Colour of test pixel (x, y): palette images use index (x + y) % colours.
const uint32_t kPalette[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0xRRGGBB

// A DIB (info header, palette, rows) of w x h; `heightField` is what the header says.
Bytes Dib(int w, int h, int bpp, int32_t heightField, bool topDown) {
    Bytes b;
    int colours = bpp <= 8 ? std::min(4, 1 << bpp) : 0;
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(heightField));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    Put32(b, BI_RGB);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(colours));
    Put32(b, 0);
    for (int i = 0; i < colours; ++i) Put32(b, kPalette[i]);  // RGBQUAD is B, G, R, 0 in memory
    size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    for (int row = 0; row < h; ++row) {
        int y = topDown ? row : h - 1 - row;
        Bytes line(stride, 0);
        for (int x = 0; x < w; ++x) {
            unsigned index = unsigned(x + y) % (bpp == 1 ? 2 : 4);
            uint32_t c = kPalette[index];
            if (bpp >= 24) {
                uint8_t* p = &line[size_t(x) * size_t(bpp / 8)];
                p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
                if (bpp == 32) p[3] = 0xFF;
            } else {
                int bit = x * bpp;
                line[size_t(bit / 8)] |= uint8_t(index << (8 - bpp - bit % 8));
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

Bytes Bmp(int w, int h, int bpp, bool topDown) {
    Bytes dib = Dib(w, h, bpp, topDown ? -h : h, topDown);
    Bytes b{'B', 'M'};
    Put32(b, uint32_t(14 + dib.size()));
    Put32(b, 0);
    Put32(b, uint32_t(14 + 40 + (bpp <= 8 ? 4 * std::min(4, 1 << bpp) : 0)));
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// An icon image: XOR DIB of double height plus the AND mask, transparent in the left column.
Bytes IconImage(int size, int bpp) {
    Bytes b = Dib(size, size, bpp, size * 2, false);
    size_t stride = ((size_t(size) + 31) / 32) * 4;
    for (int row = 0; row < size; ++row) {
        Bytes line(stride, 0);
        line[0] = 0x80;
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

Bytes Ico(const std::vector<std::pair<int, int>>& sizesAndDepths, uint16_t type = 1) {
    std::vector<Bytes> images;
    for (auto [s, d] : sizesAndDepths) images.push_back(IconImage(s, d));
    Bytes b;
    Put16(b, 0);
    Put16(b, type);
    Put16(b, uint32_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        b.push_back(uint8_t(sizesAndDepths[i].first));
        b.push_back(uint8_t(sizesAndDepths[i].first));
        b.push_back(0);
        b.push_back(0);
        Put16(b, type == 1 ? 1 : 3);                                   // planes, or hot spot x
        Put16(b, type == 1 ? uint32_t(sizesAndDepths[i].second) : 5);  // depth, or hot spot y
        Put32(b, uint32_t(images[i].size()));
        Put32(b, offset);
        offset += uint32_t(images[i].size());
    }
    for (const Bytes& img : images) b.insert(b.end(), img.begin(), img.end());
    return b;
}

COLORREF PixelOf(HBITMAP bmp, int x, int y) {
    platform::gdi::PixelView v = platform::gdi::BitmapPixels(bmp);
    uint32_t p = v.pixels[size_t(y) * size_t(v.width) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

COLORREF Expected(int x, int y, int bpp) {
    uint32_t c = kPalette[unsigned(x + y) % (bpp == 1 ? 2 : 4)];
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

TEST(Picture, BitmapsOfEveryDepthAndRowOrder) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        for (bool topDown : {false, true}) {
            Bytes file = Bmp(5, 3, bpp, topDown);
            LoadedPicture pic;
            std::string error;
            ASSERT_TRUE(LoadPictureBytes(file.data(), file.size(), 0, pic, &error)) << bpp << " " << error;
            EXPECT_EQ(pic.type, platform::gdi::kPictureBitmap);
            EXPECT_EQ(pic.width, 5);
            EXPECT_EQ(pic.height, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    ASSERT_EQ(PixelOf(pic.bitmap, x, y), Expected(x, y, bpp))
                        << bpp << " " << topDown << " " << x << "," << y;
            EXPECT_TRUE(DeleteObject(pic.bitmap));
        }
    }
}

// A palette shorter than the indices the rows use (two colours given, indices up to 3): the indices past
// it show black, at every palette depth.
TEST(Picture, IndicesPastAShortPaletteShowBlack) {
    for (int bpp : {4, 8}) {
        Bytes file = Bmp(5, 3, bpp, false);
        const size_t palette = 14 + 40;
        file[14 + 32] = 2;                                                                // colours used
        file.erase(file.begin() + long(palette + 8), file.begin() + long(palette + 16));  // the last two
        file[10] = uint8_t(file[10] - 8);  // rows start 8 bytes sooner
        LoadedPicture pic;
        std::string error;
        ASSERT_TRUE(LoadPictureBytes(file.data(), file.size(), 0, pic, &error)) << bpp << " " << error;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(PixelOf(pic.bitmap, x, y), (x + y) % 4 < 2 ? Expected(x, y, bpp) : RGB(0, 0, 0))
                    << bpp << " " << x << "," << y;
        EXPECT_TRUE(DeleteObject(pic.bitmap));
    }
}

TEST(Picture, IconChoosesTheAskedSizeElseTheLargest) {
    Bytes file = Ico({{32, 8}, {16, 4}, {16, 24}, {48, 8}});
    LoadedPicture pic;
    ASSERT_TRUE(LoadPictureBytes(file.data(), file.size(), 16, pic));
    EXPECT_EQ(pic.type, platform::gdi::kPictureIcon);
    EXPECT_EQ(pic.width, 16);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(pic.icon, &ii));
    // The mask's left column is transparent, and the 24-bit image (the deepest 16x16) was chosen.
    platform::gdi::PixelView mask = platform::gdi::BitmapPixels(ii.hbmMask);
    EXPECT_EQ(mask.bpp, 1);
    EXPECT_EQ(mask.pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(mask.pixels[1], 0xFF000000u);
    EXPECT_EQ(PixelOf(ii.hbmColor, 1, 0), Expected(1, 0, 24));
    EXPECT_EQ(PixelOf(ii.hbmColor, 0, 0), RGB(0, 0, 0))
        << "masked pixels are black so the XOR keeps the ground";
    DeleteObject(ii.hbmMask);
    DeleteObject(ii.hbmColor);
    DestroyIcon(pic.icon);

    ASSERT_TRUE(LoadPictureBytes(file.data(), file.size(), 0, pic));
    EXPECT_EQ(pic.width, 48);
    DestroyIcon(pic.icon);
    ASSERT_TRUE(LoadPictureBytes(file.data(), file.size(), 20, pic));
    EXPECT_EQ(pic.width, 48) << "a size the file lacks falls back to the largest";
    DestroyIcon(pic.icon);
}

TEST(Picture, CursorKeepsItsHotSpot) {
    Bytes file = Ico({{32, 1}}, 2);
    LoadedPicture pic;
    ASSERT_TRUE(LoadPictureBytes(file.data(), file.size(), 0, pic));
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(pic.icon, &ii));
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 3u);
    EXPECT_EQ(ii.yHotspot, 5u);
    DeleteObject(ii.hbmMask);
    DeleteObject(ii.hbmColor);
    DestroyIcon(pic.icon);
}

TEST(Picture, TruncatedFilesAreRefusedAtEveryLength) {
    for (const Bytes& file : {Bmp(7, 5, 4, false), Bmp(3, 3, 32, true), Ico({{16, 8}, {32, 32}})}) {
        for (size_t len = 0; len < file.size(); ++len) {
            // A copy of exactly `len` bytes, so any over-read is out of the allocation.
            Bytes cut(file.begin(), file.begin() + ptrdiff_t(len));
            LoadedPicture pic;
            std::string error;
            bool ok = LoadPictureBytes(cut.data(), cut.size(), 16, pic, &error);
            if (ok) {  // an icon cut after the chosen image is still whole
                if (pic.icon) DestroyIcon(pic.icon);
                if (pic.bitmap) DeleteObject(pic.bitmap);
                continue;
            }
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(pic.bitmap, nullptr);
            EXPECT_EQ(pic.icon, nullptr);
        }
    }
}

TEST(Picture, RefusesAbsurdAndUnsupportedInput) {
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    Bytes huge = Bmp(1, 1, 24, false);
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31-1
    cases.push_back({"huge width", huge});
    Bytes rle = Bmp(2, 2, 8, false);
    rle[30] = 1;  // BI_RLE8
    cases.push_back({"compressed", rle});
    Bytes depth = Bmp(2, 2, 8, false);
    depth[28] = 16;
    cases.push_back({"16 bpp", depth});
    Bytes png = Ico({{16, 8}});
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(sig, sig + 8, png.begin() + 22);
    cases.push_back({"PNG icon", png});
    Bytes offset = Ico({{16, 8}});
    offset[18] = 0xF0, offset[19] = 0xFF, offset[20] = 0xFF, offset[21] = 0xFF;  // image far past the end
    cases.push_back({"image offset", offset});
    cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o'}});
    cases.push_back({"empty", Bytes{}});
    for (const Case& k : cases) {
        LoadedPicture pic;
        std::string error;
        EXPECT_FALSE(LoadPictureBytes(k.file.data(), k.file.size(), 0, pic, &error)) << k.what;
        EXPECT_FALSE(error.empty()) << k.what;
    }
    LoadedPicture pic;
    EXPECT_FALSE(LoadPictureBytes(nullptr, 100, 0, pic));
}

// A header may claim far more than its file holds: the reader refuses it before allocating anything, so a
// few bytes cannot make it take memory (or time) out of proportion to the file.
TEST(Picture, HeadersClaimingMoreThanTheFileHoldsAllocateNothing) {
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    Bytes icon = Ico({{16, 32}});
    icon.resize(6 + 16 + 40);  // the directory and the image header only: 62 bytes
    Bytes header(icon.begin() + 22, icon.end());
    Bytes big;
    Put32(big, 40);
    Put32(big, 16384);
    Put32(big, 8192);  // 4096 rows of image and 4096 of mask
    big.insert(big.end(), header.begin() + 12, header.end());
    std::copy(big.begin(), big.end(), icon.begin() + 22);
    for (int i = 0; i < 4; ++i) icon[size_t(14 + i)] = uint8_t(40u >> (8 * i));  // the header alone
    cases.push_back({"icon", icon});
    Bytes bmp = Bmp(1, 1, 32, false);
    bmp.resize(14 + 40);
    bmp[18] = 0x00, bmp[19] = 0x40, bmp[20] = 0, bmp[21] = 0;  // 16384
    bmp[22] = 0x00, bmp[23] = 0x10, bmp[24] = 0, bmp[25] = 0;  // 4096
    cases.push_back({"bitmap", bmp});
    Bytes unmasked = Ico({{16, 32}});
    unmasked.resize(unmasked.size() - 4 * 16);  // the colour rows without the mask
    const uint32_t left = uint32_t(unmasked.size() - 22);
    for (int i = 0; i < 4; ++i) unmasked[size_t(14 + i)] = uint8_t(left >> (8 * i));
    cases.push_back({"icon without its mask", unmasked});

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& k : cases) {
        LoadedPicture pic;
        std::string error;
        EXPECT_FALSE(LoadPictureBytes(k.file.data(), k.file.size(), 0, pic, &error)) << k.what;
        EXPECT_NE(error.find("truncated"), std::string::npos) << k.what << ": " << error;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kB more at the peak";
}

// A decoded icon takes about what its colour image takes: the mask is kept at one bit a pixel.
TEST(Picture, IconMaskTakesABitAPixel) {
    const Bytes file = Ico({{0, 32}});  // 256 x 256 is written as 0 in the directory
    Bytes big = file;
    // The same image at 2048 x 2048: header fields patched, rows appended.
    const int side = 2048;
    Bytes header(big.begin() + 22, big.begin() + 22 + 40);
    for (int i = 0; i < 4; ++i) header[size_t(4 + i)] = uint8_t(uint32_t(side) >> (8 * i));
    for (int i = 0; i < 4; ++i) header[size_t(8 + i)] = uint8_t(uint32_t(side * 2) >> (8 * i));
    Bytes image = header;
    image.resize(40 + size_t(side) * side * 4 + size_t(side) * (side / 8), 0xFF);
    Bytes ico(big.begin(), big.begin() + 22);
    for (int i = 0; i < 4; ++i) ico[size_t(14 + i)] = uint8_t(uint32_t(image.size()) >> (8 * i));
    ico.insert(ico.end(), image.begin(), image.end());

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    LoadedPicture pic;
    std::string error;
    ASSERT_TRUE(LoadPictureBytes(ico.data(), ico.size(), 0, pic, &error)) << error;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(pic.width, side);
    const long colourKb = long(side) * side * 4 / 1024;
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, colourKb + colourKb / 4) << "kB more at the peak";
    // Every mask bit was set: the whole icon is transparent.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(pic.icon, &info));
    EXPECT_EQ(PixelOf(info.hbmMask, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(info.hbmMask, side - 1, side - 1), RGB(255, 255, 255));
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyIcon(pic.icon);
}

TEST(Picture, ReadsFromAFile) {
    std::string path = ::testing::TempDir() + "picture_test_" + std::to_string(getpid()) + ".bmp";
    Bytes file = Bmp(4, 2, 8, false);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    LoadedPicture pic;
    EXPECT_TRUE(platform::gdi::LoadPictureFile(path, 0, pic));
    EXPECT_EQ(pic.width, 4);
    DeleteObject(pic.bitmap);
    std::remove(path.c_str());
    std::string error;
    EXPECT_FALSE(platform::gdi::LoadPictureFile(path, 0, pic, &error));
    EXPECT_EQ(error, "cannot open file");
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file read again is decoded once, yet every caller gets a picture of its own, and a file written again
// (same size, same place) is read afresh.
TEST(Picture, FilesReadAgainGiveOwnCopiesAndSeeNewContents) {
    const std::string stem = ::testing::TempDir() + "picture_again_" + std::to_string(getpid());
    const std::string bmp = stem + ".bmp", ico = stem + ".ico";
    WriteBytes(bmp, Bmp(4, 2, 24, false));
    WriteBytes(ico, Ico({{32, 8}, {16, 24}}));

    LoadedPicture first, second;
    ASSERT_TRUE(platform::gdi::LoadPictureFile(bmp, 0, first));
    ASSERT_TRUE(platform::gdi::LoadPictureFile(bmp, 0, second));
    ASSERT_NE(first.bitmap, second.bitmap);
    EXPECT_EQ(PixelOf(second.bitmap, 1, 0), Expected(1, 0, 24));
    // Drawing into one copy leaves the other and the next reading alone.
    platform::gdi::BitmapPixels(first.bitmap).pixels[0] = 0xFF123456u;
    DeleteObject(first.bitmap);
    EXPECT_EQ(PixelOf(second.bitmap, 0, 0), Expected(0, 0, 24));
    ASSERT_TRUE(platform::gdi::LoadPictureFile(bmp, 0, first));
    EXPECT_EQ(PixelOf(first.bitmap, 0, 0), Expected(0, 0, 24));
    DeleteObject(first.bitmap);
    DeleteObject(second.bitmap);

    // The icon by asked size; a destroyed icon leaves the next one whole.
    const struct { int asked, width; } sizes[] = {{16, 16}, {0, 32}, {16, 16}, {0, 32}};
    for (const auto& size : sizes) {
        ASSERT_TRUE(platform::gdi::LoadPictureFile(ico, size.asked, first));
        EXPECT_EQ(first.type, platform::gdi::kPictureIcon);
        EXPECT_EQ(first.width, size.width);
        ICONINFO ii{};
        ASSERT_TRUE(GetIconInfo(first.icon, &ii));
        if (size.width == 16) {
            EXPECT_EQ(PixelOf(ii.hbmColor, 1, 0), Expected(1, 0, 24));
        }
        DeleteObject(ii.hbmMask);
        DeleteObject(ii.hbmColor);
        DestroyIcon(first.icon);
    }

    // Written again with other pixels of the same size: the new ones show.
    Bytes changed = Bmp(4, 2, 24, false);
    for (size_t i = changed.size() - 24; i < changed.size(); ++i) changed[i] = 0x7F;
    timespec stamp{};
    clock_gettime(CLOCK_REALTIME, &stamp);
    WriteBytes(bmp, changed);
    const timespec times[2] = {stamp, {stamp.tv_sec + 5, stamp.tv_nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, bmp.c_str(), times, 0), 0);
    ASSERT_TRUE(platform::gdi::LoadPictureFile(bmp, 0, first));
    EXPECT_EQ(PixelOf(first.bitmap, 0, 0), RGB(0x7F, 0x7F, 0x7F));
    DeleteObject(first.bitmap);

    // Gone: refused, as before.
    std::remove(bmp.c_str());
    std::string error;
    EXPECT_FALSE(platform::gdi::LoadPictureFile(bmp, 0, first, &error));
    EXPECT_EQ(error, "cannot open file");
    std::remove(ico.c_str());
}

}  // namespace
