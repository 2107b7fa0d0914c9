// .reg text of any shape: the reader must refuse it or read it, never crash, and what it reads must
// read back the same after writing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kesmo::regfile;
    Document doc;
    std::string error;
    if (!Parse(std::string_view(reinterpret_cast<const char*>(data), size), doc, error)) return 0;
    Document again;
    if (!Parse(Format(doc), again, error) || !(again == doc)) std::abort();
    return 0;
}
