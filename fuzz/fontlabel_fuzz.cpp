// Feeds arbitrary captions to the formatted label's mark-up parser and layout, in a real (offscreen)
// window: the first byte picks auto size, word wrap, border, back style, enabled and the delimiter; the rest
// is the caption. Nothing may crash, hang or grow without bound; failures the label reports are run-time
// errors, caught here.
//
// The text layer keeps the faces and shaped words it has met (in bounded tables), so nearly every new
// caption allocates more than it frees. libFuzzer's leak check after each input would then run the input
// a second time and scan the whole heap; here each input is painted once and leaks are looked for when the
// run ends (LeakSanitizer at exit), unless -detect_leaks is given.
//
// The label's window is at most kWidest x kTallest pixels. A label sizes itself from its caption (a word
// in a 2,000-point font, "y=" far down), and a paint costs what its pixels do: up to 64 MiB of them, copied
// for the mask, against a few KiB for most captions. The label still asks for every size it wants and lays
// out against the width it gets, so the mark-up and the layout take the same paths; only the pixels are
// fewer.
#include <forms/Form.h>
#include <rt/App.h>

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/pucFontLabel.h"
#include "fuzz/DefaultFlag.h"

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15, .EXEName = "Marlop")

std::string qltComponentGlobals() {
    return {};
}

namespace {

constexpr int kWidest = 512;
constexpr int kTallest = 256;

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

// A paint takes about a thousand small blocks. AddressSanitizer's default quarantine (256 MB of freed blocks
// kept from reuse) fills within a few thousand inputs and, with the allocator's free lists beside it, held
// the run at 600 MB to 1 GB; 16 MB still keeps the blocks of the last hundred inputs from reuse, where a
// use after free within an input or the next is caught. Allocation stacks of 8 frames name the caller in
// the label; unwinding the default 30 on every block cost a third of the run's time. ASAN_OPTIONS given
// to the run override these.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:malloc_context_size=8";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static char noLeakCheckPerInput[] = "-detect_leaks=0";
    AddDefaultFlag(argc, argv, noLeakCheckPerInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static rt::ObjPtr<frmFuzz> form = [] {
        auto f = rt::New<frmFuzz>();
        f->Load();
        f->flbHeader.Widget()->setMaximumSize(kWidest, kTallest);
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
