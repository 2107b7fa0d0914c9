// Pictures on buttons and windows, and picture boxes that hide what lies under them, in real offscreen
// windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "forms/Form.h"
#include "gdi/qtapp.h"
#include "rt/ObjPtr.h"

namespace {

class frmPictures : public forms::Form {
  public:
    forms::Label lblDetails{this, "lblDetails"};
    forms::CommandButton cmdEmail{this, "cmdEmail"};
    forms::PictureBox picCover{this, "picCover"};

  protected:
    void Design() override {
        SetCaption("Pictures");
        SetClientSize(4500, 1800);
        lblDetails.Move(120, 120, 3000, 300);
        lblDetails.SetCaption("Object variable or With block variable not set");
        cmdEmail.Move(120, 900, 1215, 555);
        cmdEmail.SetCaption("Send &email");
        picCover.SetBorderStyle(0);
        picCover.Move(0, 0, 4500, 600);
        picCover.SetVisible(false);
    }
};

// A 16 x 16 icon: a red square with a one-pixel transparent margin.
HICON RedSquare() {
    std::vector<uint32_t> colour(16 * 16, 0x00FF0000);
    std::vector<uint16_t> maskBits(16, 0);
    for (int i = 0; i < 16; ++i) maskBits[static_cast<size_t>(i)] = 0xFFFF;
    for (int y = 1; y < 15; ++y) maskBits[static_cast<size_t>(y)] = 0x0180;  // bits are MSB first per byte
    ICONINFO info{TRUE, 0, 0, CreateBitmap(16, 16, 1, 1, maskBits.data()),
                  CreateBitmap(16, 16, 1, 32, colour.data())};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    return icon;
}

int CountRed(const QImage& image, int fromY, int toY) {
    int n = 0;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) ++n;
    return n;
}

TEST(PictureButtons, PictureStandsAboveTheCaptionAndWindowsTakeTheirIcon) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmPictures>();
    HICON icon = RedSquare();
    ASSERT_NE(icon, nullptr);
    form->cmdEmail.SetPicture(icon);
    form->SetIcon(icon);
    form->Show();
    auto* button = static_cast<QPushButton*>(form->cmdEmail.Widget());
    const QImage shot = button->grab().toImage();
    const int textTop = shot.height() - button->fontMetrics().height() - 4;
    EXPECT_GE(CountRed(shot, 0, textTop), 14 * 14);  // the whole picture, above the caption's line
    EXPECT_EQ(CountRed(shot, textTop, shot.height()), 0);
    EXPECT_EQ(button->text(), "Send &email");
    EXPECT_FALSE(form->Window()->windowIcon().isNull());

    // Shown over the label, the picture box hides it: nothing of the text shows through.
    form->picCover.SetVisible(true);
    form->picCover.ZOrder(0);
    const QImage covered = form->Window()->grab().toImage();
    const QRgb face = covered.pixel(1, 1);
    int foreign = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < covered.width(); ++x)
            if (covered.pixel(x, y) != face) ++foreign;
    EXPECT_EQ(foreign, 0);
    form->Unload();
    DestroyIcon(icon);
}

}  // namespace
