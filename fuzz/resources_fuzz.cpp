// Fuzzes the resource block reader: the input is a block, searched for entries of every type by number
// and by name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "version/ResourceBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view found;
    for (uint16_t type : {platform::resources::kCursor, platform::resources::kBitmap,
                          platform::resources::kIcon, platform::resources::kString}) {
        platform::resources::Find(data, size, type, 9901, {}, found);
        platform::resources::Find(data, size, type, 0, "COMPANYLOGO", found);
    }
    return 0;
}
