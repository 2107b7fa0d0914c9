// Text at the component boundary: BSTRs are UTF-16, the rest of the system speaks UTF-8.
#pragma once
#include <oleauto.h>

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16; an invalid byte sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// A new BSTR holding `text` (embedded NULs kept); the caller frees it with SysFreeString.
BSTR Utf8ToBstr(std::string_view text);
// The whole BSTR (its length prefix, not the first NUL) as UTF-8; NULL gives "".
std::string BstrToUtf8(BSTR text);

}  // namespace platform
