// User controls on a screen of device pixel ratio 2: the persistent image holds the device pixels, the
// drawing calls keep their logical pixels, and the window shows text and lines as sharp as Qt's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "forms/Form.h"
#include "forms/UserControl.h"
#include "forms/UserControlTestHooks.h"
#include "gdi/LineShape.h"
#include "gdi/gdi.h"
#include "rt/ObjPtr.h"

namespace {

// Before the application starts: the scale is read once, when it does.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();

class ucCanvas : public forms::UserControl {
  public:
    struct Events {};
    using UserControl::KeepLook;
    using UserControl::ShowLook;
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("ucCanvas", {});
        return info;
    }
};

class frmCanvas : public forms::Form {
  public:
    forms::UserControlSite<ucCanvas> ucOne{this, "ucOne"};

  protected:
    void Design() override {
        SetClientSize(4500, 2400);
        SetBackColor(0x00FF00);  // green: where a transparent surface lets it through
        ucOne.Move(300, 150, 3000, 1500);
    }
};

// A shown form with the control, and the font its text is drawn in.
class UserControlScale : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kScaled);
        form->Show();
        forms::DoEvents();
    }
    void TearDown() override {
        DeleteObject(font);
        form->Unload();
    }
    rt::ObjPtr<frmCanvas> form = rt::New<frmCanvas>();
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
};

QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

constexpr const char* kText = "Welcome to the Wizard";

// Draws a one-pixel frame and a line of text in logical pixels.
void Draw(HDC dc, HFONT font) {
    SelectObject(dc, GetStockObject(BLACK_PEN));
    RoundRect(dc, 10, 20, 60, 50, 0, 0);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT r{70, 10, 200, 40};
    DrawTextA(dc, kText, -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
    SelectObject(dc, old);
}

// Qt's own drawing of the text at the screen's scale, on the image's back colour.
QImage QtText(QSize device, QRgb back) {
    QImage image(device, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    image.fill(back);
    QFont f(platform::gdi::DialogFamily());
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    QPainter p(&image);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(70, 10 + QFontMetrics(f).ascent(), QString::fromUtf8(kText));
    return image;
}

TEST_F(UserControlScale, ImageHoldsTheDevicePixelsTheWindowShows) {
    ucCanvas& one = *form->ucOne;
    ASSERT_EQ(form->ucOne.Widget()->devicePixelRatioF(), 2.0);
    EXPECT_EQ(one.ScaleWidth(), 200);
    EXPECT_EQ(one.ScaleHeight(), 100);
    one.Cls();
    Draw(one.hDC(), font);
    one.Refresh();
    const QImage image = forms::ImageOf(one);
    ASSERT_EQ(image.size(), QSize(400, 200));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    // What the window shows is the image, pixel for pixel.
    EXPECT_EQ(Grab(form->ucOne.Widget()), image.convertToFormat(QImage::Format_RGB32));
    // The frame's line is two device pixels wide, at twice its logical place.
    const QRgb black = qRgb(0, 0, 0), back = image.pixel(0, 0);
    for (int x = 16; x < 124; ++x) {
        const bool on = x >= 20 && x < 120;
        EXPECT_EQ(image.pixel(x, 39), back) << x;
        EXPECT_EQ(image.pixel(x, 40), on ? black : back) << x;
        EXPECT_EQ(image.pixel(x, 41), on ? black : back) << x;
        EXPECT_EQ(image.pixel(x, 42), x == 20 || x == 21 || x == 118 || x == 119 ? black : back) << x;
    }
    // The text is Qt's at the screen's scale.
    QImage text = image.copy(QRect(130, 0, 270, 100));
    EXPECT_EQ(text, QtText(image.size(), back).copy(QRect(130, 0, 270, 100)));
    // A window DC draws into the same pixels, and a bitmap made compatible with it is of its ratio.
    HDC windowDC = GetDC(one.hWnd());
    ASSERT_NE(windowDC, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT cell{1, 1, 2, 2};
    FillRect(windowDC, &cell, red);
    HBITMAP twin = CreateCompatibleBitmap(windowDC, 10, 10);
    EXPECT_EQ(platform::gdi::BitmapPixels(twin).width, 20);
    DeleteObject(twin);
    DeleteObject(red);
    ReleaseDC(one.hWnd(), windowDC);
    const QImage after = forms::ImageOf(one);
    EXPECT_EQ(after.pixel(1, 1), back);
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) EXPECT_EQ(after.pixel(x, y), qRgb(255, 0, 0));
    EXPECT_EQ(after.pixel(4, 4), back);
}

// A transparent surface lets the form through where its image holds the back colour, device pixel by
// device pixel: the text's smoothed edges stay, the paper between its letters goes.
TEST_F(UserControlScale, TransparentSurfaceShowsTheFormAtDeviceResolution) {
    ucCanvas& one = *form->ucOne;
    one.SetBackColor(0xFFFFFF);
    one.Cls();
    Draw(one.hDC(), font);
    for (bool maskPicture : {false, true}) {
        SCOPED_TRACE(maskPicture);
        if (maskPicture) {
            one.SetMaskColor(0xFFFFFF);
            one.SetMaskPictureFromImage();
        }
        one.SetBackStyle(0);
        one.Refresh();
        forms::DoEvents();
        const QImage image = forms::ImageOf(one);
        const QImage shown = Grab(form->Window());
        const QPoint at = form->ucOne.Widget()->mapTo(form->Window(), QPoint(0, 0)) * 2;
        int through = 0, kept = 0, smoothed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y), s = shown.pixel(at.x() + x, at.y() + y);
                if (p == qRgb(255, 255, 255)) {
                    EXPECT_EQ(s, qRgb(0, 255, 0)) << x << "," << y;
                    ++through;
                } else {
                    EXPECT_EQ(s, p) << x << "," << y;
                    ++kept;
                    smoothed += p != qRgb(0, 0, 0);
                }
            }
        EXPECT_GT(through, kept);
        EXPECT_GT(smoothed, 100);
    }
}

TEST_F(UserControlScale, KeptLooksComeBackAtTheScreensRatio) {
    ucCanvas& one = *form->ucOne;
    one.Cls();
    Draw(one.hDC(), font);
    one.KeepLook("drawn");
    const QImage drawn = forms::ImageOf(one);
    one.Cls();
    EXPECT_NE(forms::ImageOf(one), drawn);
    ASSERT_TRUE(one.ShowLook("drawn"));
    EXPECT_EQ(forms::ImageOf(one), drawn);
    EXPECT_EQ(forms::ImageOf(one).devicePixelRatio(), 2.0);
}

}  // namespace
