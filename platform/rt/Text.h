// The language's string functions over UTF-8 text; positions and lengths count characters (code points).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt/Variant.h"

namespace rt {

enum VbCompareMethod : int32_t { vbBinaryCompare = 0, vbTextCompare = 1 };

// Text from outside: every invalid UTF-8 sequence becomes U+FFFD, so later counting is exact.
std::string SanitizeUtf8(std::string_view text);
// UTF-16 (as in a BSTR) to UTF-8 and back; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// The characters of UTF-8 text; an invalid byte is one U+FFFD.
std::u32string CodePoints(std::string_view text);

// Len: characters; an invalid byte counts as one character.
int32_t Len(std::string_view text);
int32_t LenB(std::string_view text);  // bytes
// Mid$(text, start[, length]) with start from 1; 5 when start < 1 or length < 0.
std::string Mid(std::string_view text, int32_t start);
std::string Mid(std::string_view text, int32_t start, int32_t length);
// The Mid statement: overwrites characters from start without changing the text's length.
void MidAssign(std::string& text, int32_t start, std::string_view replacement, int32_t length = -1);
std::string Left(std::string_view text, int32_t length);   // 5 when length < 0
std::string Right(std::string_view text, int32_t length);  // 5 when length < 0
// InStr: position (from 1) of find in text at or after start, 0 when absent; an empty find gives start
// (0 when start is past the end); 5 when start < 1.
int32_t InStr(std::string_view text, std::string_view find, VbCompareMethod compare = vbBinaryCompare);
int32_t InStr(int32_t start, std::string_view text, std::string_view find,
              VbCompareMethod compare = vbBinaryCompare);
// InStrRev: last position at or before start (-1 = from the end); 5 when start is 0 or below -1.
int32_t InStrRev(std::string_view text, std::string_view find, int32_t start = -1,
                 VbCompareMethod compare = vbBinaryCompare);
int32_t Asc(std::string_view text);        // code of the first character; 5 for ""; above 255 as AscW
int32_t AscW(std::string_view text);       // code point of the first character; 5 for ""
std::string Chr(int32_t code);             // 5 outside 0..255
std::string ChrW(int32_t code);            // 5 outside -32768..65535 (negative as 16-bit unsigned)
std::string LCase(std::string_view text);  // ASCII and Latin-1 letters (and other common letters)
std::string UCase(std::string_view text);
std::string Trim(std::string_view text);  // blanks (U+0020) only, as the language
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);
// Replace(expression, find, replacement, start, count, compare): the result starts at start; count -1 = all.
std::string Replace(std::string_view text, std::string_view find, std::string_view replacement,
                    int32_t start = 1, int32_t count = -1, VbCompareMethod compare = vbBinaryCompare);
// Split: "" gives an empty array (UBound -1); an empty delimiter gives the whole text; count -1 = all.
std::vector<std::string> SplitToVector(std::string_view text, std::string_view delimiter = " ",
                                       int32_t count = -1, VbCompareMethod compare = vbBinaryCompare);
Array Split(std::string_view text, std::string_view delimiter = " ", int32_t count = -1,
            VbCompareMethod compare = vbBinaryCompare);  // String(), lower bound 0
std::string Join(const std::vector<std::string>& parts, std::string_view delimiter = " ");
std::string Join(const Array& parts, std::string_view delimiter = " ");  // 5 unless one dimension
std::string Space(int32_t count);                                        // 5 when negative
std::string String(int32_t count, std::string_view character);           // first character repeated; 5 for ""
std::string String(int32_t count, int32_t code);                         // code as Chr (0..255)
// StrComp: -1, 0 or 1; text compare ignores letter case.
int32_t StrComp(std::string_view a, std::string_view b, VbCompareMethod compare = vbBinaryCompare);
std::string StrReverse(std::string_view text);

}  // namespace rt
