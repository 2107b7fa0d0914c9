// The language's conversion functions: Val, CStr, CLng, CInt, CBool, CDate, IsDate.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/Int.h"
#include "rt/Variant.h"

namespace rt {

// Val: blanks, tabs and line feeds are skipped anywhere; reads sign, digits, decimals, exponent (E or D)
// or an &H/&O number (16-bit when it fits: "&HFFFF" is -1, "&HFFFF&" 65535) and stops at the first
// character it cannot use ("1,000" is 1); "" and garbage give 0.
double Val(std::string_view text);

std::string CStr(const Variant& value);
int32_t CLng(const Variant& value);
int16_t CInt(const Variant& value);
bool CBool(const Variant& value);
double CDate(const Variant& value);  // OLE automation date
bool IsDate(const Variant& value);

// Building blocks shared by the conversions.
// Text of a number as CStr writes it: up to `digits` significant digits (15 Double, 7 Single), plain
// notation, or "1.5E-07"/"1E+20" for very small and large magnitudes; never "-0".
std::string NumberText(double value, int digits = 15);
// Text to number as the coercions (CDbl, CLng, ...) read it: surrounding blanks,
// sign, thousands separators ("1,000"), decimals, exponent, &H/&O numbers of up to 32 bits ("&HFFFF" is
// 65535, "&HFFFFFFFF" -1). False when the text is not a number.
bool ParseNumber(std::string_view text, double& value);

}  // namespace rt
