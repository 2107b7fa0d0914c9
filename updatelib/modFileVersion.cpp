#include "updatelib/modFileVersion.h"

#include "errortrap/Trap.h"

#include <rt/Format.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace modFileVersion {

namespace {

// One or more runs of ASCII digits joined by single dots: every dot, and the end, follows a digit.
bool IsDottedNumber(std::string_view text) {
    bool afterDigit = false;
    for (const char c : text) {
        if (c == '.') {
            if (!afterDigit) return false;
            afterDigit = false;
        } else if (static_cast<unsigned char>(c - '0') <= 9) {
            afterDigit = true;
        } else {
            return false;
        }
    }
    return afterDigit;
}

// The next field of a dotted number from `at` without its leading zeros, "" once the text is used up;
// `at` moves past the field and its dot.
// Fields are a few digits: looked at one by one, as a search call would cost more than the field.
std::string_view NextField(std::string_view text, size_t& at) {
    if (at > text.size()) return {};
    size_t dot = at;
    while (dot < text.size() && text[dot] != '.') ++dot;
    size_t first = at;
    while (first < dot && text[first] == '0') ++first;
    at = dot + 1;
    return std::string_view(text.data() + first, dot - first);
}

// Digit strings without leading zeros: the longer is the larger, equal lengths compare as text.
int32_t CompareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Appends value with at least `width` digits, zero-padded: Format(n, "0"), Format(n, "00"), Format(n, "0000")
// for a 16-bit n, without the general formatter's cost.
char* PutPadded(char* at, DWORD value, int width) {
    int count = 1;
    for (DWORD rest = value / 10; rest != 0; rest /= 10) ++count;
    if (count < width) count = width;
    char* const end = at + count;
    for (char* digit = end; digit != at; value /= 10) *--digit = static_cast<char>('0' + value % 10);
    return end;
}

// The version text of three 16-bit numbers, built in place.
std::string VersionText(DWORD major, DWORD minor, DWORD revision) {
    char text[3 * 10 + 2];
    char* at = PutPadded(text, major, 1);
    *at++ = '.';
    at = PutPadded(at, minor, 2);
    *at++ = '.';
    at = PutPadded(at, revision, 4);
    return std::string(text, at);
}

// Holds the block, trailer and conversion area of a version resource of up to about 2.7 KB.
constexpr DWORD kFirstRead = 8192;

}  // namespace

std::string GetFileVersion(const std::string& Filename) {
    int32_t BufferLen = 0, Result = 0, VerPointer = 0, VerBufferLen = 0;
    rt::Array Buffer(rt::vbByte);
    VS_FIXEDFILEINFO Version{};
    // Filled by the call as far as the block reaches: the usual block fits the first buffer on the stack,
    // a larger one gets a buffer of its measured size.
    unsigned char first[kFirstRead];
    unsigned char* data = first;
    std::unique_ptr<unsigned char[]> block;
    void* found = nullptr;
    UINT foundLen = 0;
    QLT_TRAP(9400, "modFileVersion", "GetFileVersion",
             QLT_LOCALS(BufferLen, Result, VerPointer, VerBufferLen, Buffer, (Version, "{VS_FIXEDFILEINFO}")),
             QLT_NONE, QLT_PARAMS(Filename));
    DWORD handle = 0;
    bool read = false;
    // The usual block fits a first buffer, so one call reads it; only a larger one is measured first.
    QLT(9405, read = GetFileVersionInfoA(Filename.c_str(), 0, kFirstRead, first);
        if (!read && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return "");
    if (!read) {
        QLT(9410, BufferLen = static_cast<int32_t>(GetFileVersionInfoSizeA(Filename.c_str(), &handle));
            Result = static_cast<int32_t>(handle));
        QLT(9415, if (BufferLen <= 0) return "");
        QLT(9420, block = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(BufferLen));
            data = block.get());
        QLT(9425,
            if (!GetFileVersionInfoA(Filename.c_str(), 0, static_cast<DWORD>(BufferLen), data)) return "");
    }
    QLT(9430, if (!VerQueryValueA(data, "\\", &found, &foundLen)) return "");
    QLT(9435, VerPointer = found ? 1 : 0; VerBufferLen = static_cast<int32_t>(foundLen));
    // A short block is no version: nothing is read beyond what the query vouched for.
    QLT(9440, if (!found || foundLen < sizeof(VS_FIXEDFILEINFO)) return "");
    QLT(9445, std::memcpy(&Version, found, sizeof(Version)));
    return VersionText(Version.dwFileVersionMS >> 16, Version.dwFileVersionMS & 0xFFFF,
                       Version.dwFileVersionLS & 0xFFFF);
}

int32_t CompareVersions(const std::string& Offered, const std::string& Installed) {
    int32_t Result = 0;
    QLT_TRAP(9450, "modFileVersion", "CompareVersions", QLT_LOCALS(Result), QLT_NONE,
             QLT_PARAMS(Offered, Installed));
    QLT(
        9455, if (!IsDottedNumber(Offered) || !IsDottedNumber(Installed)) {
            int c = Offered.compare(Installed);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        });
    // Field by field, a missing field counting as 0, until one differs.
    size_t offeredAt = 0, installedAt = 0;
    while (Result == 0 && (offeredAt <= Offered.size() || installedAt <= Installed.size()))
        QLT(9460, Result = CompareNumbers(NextField(Offered, offeredAt), NextField(Installed, installedAt)));
    return Result;
}

}  // namespace modFileVersion
