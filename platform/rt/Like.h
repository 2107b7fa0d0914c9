// The language's Like operator (binary compare).
#pragma once
#include <string_view>

namespace rt {

// text Like pattern: "*" any run, "?" one character, "#" one digit, "[abc]", "[a-z]", "[!a-z]" one character
// of (or not of) the list; "[*]" matches a literal "*". Characters, not bytes; 93 for an unclosed "[".
// Runs in time proportional to the product of the two lengths at worst, whatever the pattern.
bool Like(std::string_view text, std::string_view pattern);

}  // namespace rt
