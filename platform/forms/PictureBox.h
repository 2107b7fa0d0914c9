// Picture boxes and what they share with images: a GDI bitmap or icon shown as the picture (the handle
// stays the caller's and must live while shown). A picture box paints its background, holds other
// controls, and answers GetDC(hWnd) with its picture bitmap, so code that paints through the GDI layer
// paints what it shows; Refresh repaints it.
//
//   forms::PictureBox picBanner{this, "picBanner"};
//   picBanner.SetPicture(bitmap);                 // HBITMAP or HICON
//   HDC dc = GetDC(picBanner.hWnd());             // draws into `bitmap`
//   ...; picBanner.Refresh();
#pragma once
#include "forms/Control.h"

namespace forms {

// The picture of a PictureBox or an Image.
class PictureControl : public Control {
  public:
    using Control::Control;
    void SetPicture(HBITMAP bitmap);
    void SetPicture(HICON icon);

  protected:
    QWidget* CreateWidget(QWidget* parent) override;
    // True for a kind that takes the size of its picture.
    virtual bool SizesToPicture() { return false; }

  private:
    HANDLE mPicture = nullptr;
};

class PictureBox : public PictureControl {
  public:
    PictureBox(Form* form, std::string name, int16_t index = -1);

  protected:
    DesignDefaults Defaults() const override;
    QWidget* CreateWidget(QWidget* parent) override;
};

}  // namespace forms
