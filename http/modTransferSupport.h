// Splitting a "name:value" line at its first colon. The upgrade-check library calls the module
// modTransferSupport; the error reporting library keeps the two functions in its modMain, so the build
// names the namespace (HTTP_SUPPORT_MODULE).
#pragma once
#include <string>

#ifndef HTTP_SUPPORT_MODULE
#define HTTP_SUPPORT_MODULE modTransferSupport
#endif

namespace HTTP_SUPPORT_MODULE {

// The text before the first colon, or "Unknown" when there is none.
std::string TagClass(const std::string& strTag);
// The text after the first colon, or the whole text when there is none.
std::string TagField(const std::string& strTag);

}  // namespace HTTP_SUPPORT_MODULE
