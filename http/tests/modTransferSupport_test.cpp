// Splitting a post item at its first colon.
#include "http/modTransferSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(modTransferSupport, SplitsAtTheFirstColon) {
    const struct {
        const char* item;
        const char* name;
        const char* value;
    } cases[] = {
        {"ProjectName:Ab 1.0", "ProjectName", "Ab 1.0"},
        {"abc", "Unknown", "abc"},
        {":x", "", "x"},
        {"a:b:c", "a", "b:c"},
        {"Name:", "Name", ""},
        {"", "Unknown", ""},
        {" Spaced Name : value ", " Spaced Name ", " value "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modTransferSupport::TagClass(c.item), c.name) << c.item;
        EXPECT_EQ(modTransferSupport::TagField(c.item), c.value) << c.item;
    }
}

}  // namespace
