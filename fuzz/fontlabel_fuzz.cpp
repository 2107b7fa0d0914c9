// Feeds arbitrary captions to the formatted label's mark-up parser and layout, in a real (offscreen)
// window: the first byte picks auto size, word wrap, border, back style, enabled and the delimiter; the rest
// is the caption. Nothing may crash, hang or grow without bound; failures the label reports are run-time
// errors, caught here.
#include <forms/Form.h>
#include <rt/App.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/pucFontLabel.h"

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15)

std::string qltComponentGlobals() {
    return {};
}

namespace {

class frmFuzz : public forms::Form {
  public:
    forms::UserControlSite<pucFontLabel> flbHeader{this, "flbHeader"};

  protected:
    void Design() override {
        SetClientSize(6000, 3000);
        SetFont({"Tahoma", 8.25f});
        flbHeader.Move(0, 0, 3000, 900);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rt::ObjPtr<frmFuzz> form = [] {
        auto f = rt::New<frmFuzz>();
        f->Load();
        return f;
    }();
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string caption(reinterpret_cast<const char*>(data + 1), size - 1);
    static const char* const delimiters[] = {"|", "#", "", "||"};
    try {
        pucFontLabel& label = *form->flbHeader;
        label.SetRedraw(false);
        form->flbHeader.Move(0, 0, 3000, 900);
        label.SetAutoSize(mode & 1);
        label.SetWordWrap(mode & 2);
        label.SetBorderStyle((mode >> 2) & 1);
        label.SetBackStyle((mode >> 3) & 1);
        label.SetEnabled(!(mode & 16));
        label.SetDelimiter(delimiters[(mode >> 5) & 3]);
        label.SetCaption(caption);
        label.SetRedraw(true);
    } catch (const rt::Error&) {
        // Reported (or, without the error reporting library, escaped) failures of a trapped procedure.
    }
    return 0;
}
