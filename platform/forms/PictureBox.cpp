// Picture boxes, what they share with images, and the widget that shows their picture.
#include "forms/PictureBox.h"

#include <QPainter>

#include "forms/Internal.h"
#include "gdi/gdi.h"
#include "rt/Error.h"

namespace forms {

QWidget* PictureControl::CreateWidget(QWidget* parent) {
    mPicture = nullptr;
    return new ImageWidget(parent);
}

void PictureControl::SetPicture(HBITMAP bitmap) {
    auto* image = static_cast<ImageWidget*>(LiveWidget());
    mPicture = bitmap;
    image->bitmap = bitmap;
    image->icon = QImage();
    const platform::gdi::PixelView view = platform::gdi::BitmapPixels(bitmap);
    if (SizesToPicture() && !image->stretch && view.pixels)
        SetStoredSize(ToTwips(view.width), ToTwips(view.height));
    image->update();
}

void PictureControl::SetPicture(HICON icon) {
    auto* image = static_cast<ImageWidget*>(LiveWidget());
    mPicture = icon;
    image->bitmap = nullptr;
    image->icon = IconImage(icon);
    if (SizesToPicture() && !image->stretch && !image->icon.isNull())
        SetStoredSize(ToTwips(image->icon.width()), ToTwips(image->icon.height()));
    image->update();
}

PictureBox::PictureBox(Form* form, std::string name, int16_t index)
    : PictureControl(form, ControlKind::PictureBox, std::move(name), index) {}

Control::DesignDefaults PictureBox::Defaults() const {
    return {.borderStyle = 1, .clickOnRelease = true, .holdsControls = true};
}

QWidget* PictureBox::CreateWidget(QWidget* parent) {
    auto* box = static_cast<ImageWidget*>(PictureControl::CreateWidget(parent));
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setAutoFillBackground(true);  // a picture box paints its BackColor over what lies under it
    return box;
}

// ---- the widget ----

void ImageWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    QImage image = icon;
    const platform::gdi::PixelView view = platform::gdi::BitmapPixels(bitmap);
    if (view.pixels)
        image = QImage(reinterpret_cast<const uchar*>(view.pixels), view.width, view.height, view.stride,
                       QImage::Format_RGB32);
    if (image.isNull()) return;
    if (stretch)
        painter.drawImage(area, image);
    else
        painter.drawImage(area.topLeft(), image);
}

}  // namespace forms
