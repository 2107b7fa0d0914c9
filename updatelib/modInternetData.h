// Percent-decoding of the web service's texts, and percent-encoding of what the library puts into an
// address.
#pragma once
#include <string>

namespace modInternetData {

// Replaces each "%" and up to two characters after it (blanks, tabs and line feeds among them left out,
// the rest read as hexadecimal as far as it goes) by the byte of that code, until no "%" is left: a "%"
// that decoding produces is decoded again (%2541 gives A). "+" stays.
std::string DecodeData(const std::string& Data);

// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~ (upper-case hex).
std::string EncodeData(const std::string& Data);

}  // namespace modInternetData
