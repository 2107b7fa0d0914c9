// The image list: a form's store of equally sized small pictures, found by key or by index from 1, which
// list views show as row and header icons. It has no window; its images belong to the loaded form (a
// new Load starts from the design again).
#pragma once
#include <olectl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Control.h"
#include "gdi/StdPicture.h"
#include "rt/Object.h"

class QImage;
class QPixmap;

namespace forms {

class ImageList;

// The common controls' collection errors.
constexpr int32_t errIndexOutOfBounds = 35600;
constexpr int32_t errElementNotFound = 35601;
constexpr int32_t errKeyNotUnique = 35602;
constexpr int32_t errControlDeleted = 35605;
constexpr int32_t errImageListNotInitialised = 35613;

// One image of a list (type name "IImage").
class ListImage : public rt::Object {
  public:
    int32_t Index() const;
    const std::string& Key() const { return mKey; }
    std::string Tag() const { return mTag; }
    void SetTag(const std::string& value) { mTag = value; }
    // The image as a bitmap picture; its transparent pixels take the list's mask colour.
    rt::ObjPtr<platform::gdi::StdPicture> Picture() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    friend class ImageList;
    ImageList* mOwner = nullptr;  // null once the list is loaded again
    std::string mKey;
    std::string mTag;
    int32_t mIndex = 0;  // from 1
};

// The images of an image list, in order (index from 1).
class ListImages {
  public:
    explicit ListImages(ImageList& owner) : mOwner(owner) {}
    // Adds a picture (bitmap with the mask colour, or icon with its mask), scaled to the list's image size
    // (the first image sets the size when none is set). Index from 1 up to the count + 1 (35600 otherwise);
    // an empty key is no key; a key in use gives 35602; an empty picture 481.
    rt::ObjPtr<ListImage> Add(const rt::Variant& Index, const std::string& Key,
                              const rt::ObjPtr<platform::gdi::StdPicture>& Picture);
    rt::ObjPtr<ListImage> Add(const rt::Variant& Index, const std::string& Key, HBITMAP Picture);
    rt::ObjPtr<ListImage> Add(const rt::Variant& Index, const std::string& Key, HICON Picture);

  private:
    ImageList& mOwner;
};

class ImageList : public Control {
  public:
    ImageList(Form* form, std::string name, int16_t index = -1);
    ~ImageList() override;

    forms::ListImages& ListImages() { return mImages; }
    int32_t ImageWidth();  // pixels; 0 until set or until the first image
    int32_t ImageHeight();
    void SetImageWidth(int32_t pixels);  // 380 outside 1..256; images already in the list are rescaled
    void SetImageHeight(int32_t pixels);
    OLE_COLOR MaskColor();                // &HC0C0C0 by default
    void SetMaskColor(OLE_COLOR colour);  // applies to images added afterwards
    // Image Key1 with image Key2 drawn over it (Key2's transparent pixels let Key1 through), as a bitmap
    // whose pixels transparent in both take the mask colour (so it can be added to the list again).
    rt::ObjPtr<platform::gdi::StdPicture> Overlay(const rt::Variant& Key1, const rt::Variant& Key2);

    // Toolkit side: the position (0-based) of an image by index from 1 (35600 outside) or by key (35601
    // when missing; keys match exactly); Find gives -1 where PositionOf raises.
    int32_t PositionOf(const rt::Variant& IndexOrKey);
    int32_t Find(const rt::Variant& IndexOrKey);
    // The image at a 0-based position as a pixmap with transparency; null outside the list.
    const QPixmap* Pixmap(int32_t position);
    const QImage* Image(int32_t position);

  protected:
    QWidget* CreateWidget(QWidget* parent) override;

  private:
    friend class forms::ListImages;
    friend class ListImage;
    struct State;
    void Ensure();
    void Resize(int32_t width, int32_t height);
    rt::ObjPtr<ListImage> AddImage(const rt::Variant& index, const std::string& key, const QImage& image);
    forms::ListImages mImages{*this};
    std::unique_ptr<State> mList;
};

}  // namespace forms
