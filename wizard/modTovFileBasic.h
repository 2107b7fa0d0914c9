// Whether a path names an existing file.
#pragma once
#include <string>

namespace modTovFileBasic {

// True when the first match of Filename (wildcards reach the search) is a file, not a folder.
bool FileExists(const std::string& Filename);

}  // namespace modTovFileBasic
