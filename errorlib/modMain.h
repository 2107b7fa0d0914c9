// The library's shared helpers and module-wide values: string table, text splitting, encoding, the user's
// name, file version descriptions, proxy settings.
#pragma once
#include <rt/ObjPtr.h>
#include <rt/Variant.h>

#include <cstdint>
#include <string>
#include <vector>

class HTTPTransfer;
class Registry;

namespace modMain {

// Module-wide values, one set per thread.
extern thread_local bool gCustomSettings;
extern thread_local bool gUseProxy;
extern thread_local std::string gProxyServer;
extern thread_local int32_t gProxyPort;
extern thread_local std::string gEmailAddress;
extern thread_local std::string gFullName;
extern thread_local std::string gNotes;

// The one Registry object of the thread, made on first use.
Registry& gRegistry();

// The user's network name, or "" when the platform gives none.
std::string GetWindowsUserName();
// Field number `FieldNumber` (from 1; 1 or less gives the first) of `Text` cut at `Delimiter`.
std::string Field(const std::string& Text, const std::string& Delimiter, int32_t FieldNumber);
// The fields of `Text` up to, not including, the first empty one.
void Split(const std::string& Text, const std::string& Delimiter, std::vector<std::string>& List);
// Bytes "A" to "z" and "=" stay, every other byte becomes %XX.
std::string EncodeString(const std::string& Text);
// "Ver a.b.c.d, Status ..., target ..." of a file's version resource, or Empty. A name without "/" is
// replaced by its path in the system directory.
rt::Variant FileInfo(std::string& FileName, const std::string& Separator);

// Text `Id` (101 to 171) of the string table.
std::string LS(int32_t Id);
// Fills "%1%", "%2%", ... with the arguments.
std::string ParseForParameters(const std::string& Text, const std::vector<rt::Variant>& Args = {});

// Reads the stored proxy settings into the module values only (no dialog).
void ReadProxySettings();
// Reads them only when nothing has put them in place yet in this process: what the proxy dialog chose
// stands even when storing it failed.
void ReadProxySettingsOnce();

// The user's ErrorHandling key under HKEY_CURRENT_USER.
inline const char* const kUserKey = "Software\\Kesmo Software\\ErrorHandling";

}  // namespace modMain
