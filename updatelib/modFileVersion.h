// The version text of a file's version resource, and the comparison of two version texts.
#pragma once
#include <string>

namespace modFileVersion {

// Major "#0", minor "#00" and revision "0000" of the fixed file version, joined by "." (1.0.0.10 gives
// 1.00.0010); "" when the file has no version resource or no complete fixed-information block.
std::string GetFileVersion(const std::string& Filename);

// -1, 0 or 1 as Offered is lower than, equal to or higher than Installed. Two dotted sequences of
// decimal numbers compare field by field as numbers of any length (a missing field counts as 0);
// anything else compares as plain text, byte by byte.
int32_t CompareVersions(const std::string& Offered, const std::string& Installed);

}  // namespace modFileVersion
