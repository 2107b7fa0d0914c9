/*
 * Checks the overflow-checked 16-bit, 32-bit and byte arithmetic and conversions: results out of
 * range raise error 6, and doubles round half to even before the range check.
 */
#include "rt/Int.h"

#include <gtest/gtest.h>

#include "rt/tests/ErrorOf.h"

namespace {

using rttest::ErrorOf;

TEST(Int, SixteenBitEdges) {
    EXPECT_EQ(rt::Add16(32766, 1), 32767);
    EXPECT_EQ(ErrorOf([] { rt::Add16(32767, 1); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::Mul16(256, 128); }), 6);
    // The negative product fits though the positive one does not: 256 × 128 = 32768 is one past
    // the 16-bit maximum, while -32768 is exactly the minimum.
    EXPECT_EQ(rt::Mul16(-256, 128), -32768);
    EXPECT_EQ(ErrorOf([] { rt::ToInt16(int64_t{32768}); }), 6);
}

TEST(Int, ThirtyTwoBitEdges) {
    EXPECT_EQ(rt::Add32(2147483646, 1), 2147483647);
    EXPECT_EQ(ErrorOf([] { rt::Add32(2147483647, 1); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::Sub32(INT32_MIN, 1); }), 6);
    EXPECT_EQ(ErrorOf([] { rt::Mul32(65536, 32768); }), 6);
    EXPECT_EQ(rt::Mul32(-65536, 32768), INT32_MIN);
}

TEST(Int, FromDoublesRoundsHalfToEven) {
    struct Case {
        double value;
        int32_t expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {-1.5, -2}, {2.5, 2}, {-32768.4, -32768}, {32767.49, 32767}};
    for (const Case& c : cases) {
        EXPECT_EQ(rt::ToInt16(c.value), c.expected) << c.value;
        EXPECT_EQ(rt::ToInt32(c.value), c.expected) << c.value;
    }
    // 32767.5 rounds to the even 32768 and -32768.51 rounds to -32769, both outside the range; NaN
    // fails as well.
    for (double bad : {32767.5, -32768.51, 1e300, std::nan("")})
        EXPECT_EQ(ErrorOf([=] { rt::ToInt16(bad); }), 6);
    EXPECT_EQ(rt::ToByte(254.5), 254);
    EXPECT_EQ(ErrorOf([] { rt::ToByte(255.5); }), 6);
}

}  // namespace
