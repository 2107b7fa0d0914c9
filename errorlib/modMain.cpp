/*
 * Holds the module's per-thread values and shared helpers: the thread's Registry object (made on
 * first use), the user's network name, delimited field lookup, a file version description and the
 * reading of stored proxy settings. Every value here is thread_local, so each thread reads and
 * keeps its own proxy settings and registry object. ReadProxySettings fills the proxy values from
 * the user's key and marks them as read. ReadProxySettingsOnce checks that mark before reading
 * again.
 */
#include "errorlib/modMain.h"

#include "errorlib/Registry.h"
#include "errorlib/StringTable.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>
#include <rt/Int.h>

#include <windows.h>
#include <winnetwk.h>
#include <winver.h>

#include <rt/Text.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace modMain {

thread_local bool gCustomSettings = false;
thread_local bool gUseProxy = false;
thread_local std::string gProxyServer;
thread_local int32_t gProxyPort = 0;
thread_local std::string gEmailAddress;
thread_local std::string gFullName;
thread_local std::string gNotes;

namespace {
thread_local std::unique_ptr<Registry> tRegistry;
// Set only by ReadProxySettings and tested by ReadProxySettingsOnce.
thread_local bool tProxySettingsRead = false;
}  // namespace

Registry& gRegistry() {
    // Made on the first call in each thread and reused after that.
    if (!tRegistry) tRegistry = std::make_unique<Registry>();
    return *tRegistry;
}

std::string GetWindowsUserName() {
    char sBuffer[256] = {};
    DWORD lSize = sizeof sBuffer;
    QLT_TRAP(2115, "modMain", "GetWindowsUserName", QLT_NONE, QLT_NONE, QLT_NONE);
    // Any failing call, including a name too long for the 256-byte buffer, gives an empty string.
    QLT(2120, if (WNetGetUserA(nullptr, sBuffer, &lSize) != NO_ERROR) return {});
    // strnlen keeps the copy inside the buffer even if no terminator was written.
    QLT(2125, return std::string(sBuffer, strnlen(sBuffer, sizeof sBuffer)));
    return {};
}

// Linear in the text's length: no 16-bit limits.
std::string Field(const std::string& Text, const std::string& Delimiter, int32_t FieldNumber) {
    size_t Start = 0;
    size_t Found = 0;
    QLT_TRAP(2180, "modMain", "Field", QLT_NONE, QLT_NONE, QLT_NONE);
    // With an empty delimiter, find would match at every position, so an empty string is returned
    // instead.
    QLT(2185, if (Delimiter.empty()) return {});
    QLT(
        2190, for (int32_t i = 1; i < FieldNumber; ++i) {
            Found = Text.find(Delimiter, Start);
            if (Found == std::string::npos) return {};
            Start = Found + Delimiter.size();
        });
    QLT(2195, Found = Text.find(Delimiter, Start));
    // When no delimiter follows, the last field runs to the end of the text.
    QLT(2200, return Found == std::string::npos ? Text.substr(Start) : Text.substr(Start, Found - Start));
    return {};
}

rt::Variant FileInfo(std::string& FileName, const std::string& Separator) {
    char sSysDir[1024] = {};
    DWORD lSize = 0;
    std::vector<BYTE> Buffer;
    void* pBlock = nullptr;
    UINT lLen = 0;
    VS_FIXEDFILEINFO Info{};
    std::string Status, Target;
    QLT_TRAP(2260, "modMain", "FileInfo", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(
        2265, if (FileName.find('/') == std::string::npos) {
            GetSystemDirectoryA(sSysDir, sizeof sSysDir);
            FileName = rt::Trim(std::string(sSysDir, strnlen(sSysDir, sizeof sSysDir))) + "/" + FileName;
        });
    QLT(2270, lSize = GetFileVersionInfoSizeA(FileName.c_str(), nullptr));
    // A file without a version resource gives a size of 0 and an Empty result.
    QLT(2275, if (lSize < 1) return rt::Variant());
    QLT(2280, Buffer.assign(lSize, 0));
    QLT(2285, if (!GetFileVersionInfoA(FileName.c_str(), 0, lSize, Buffer.data())) return rt::Variant());
    QLT(2290,
        if (!VerQueryValueA(Buffer.data(), "\\", &pBlock, &lLen) || lLen < sizeof Info) return rt::Variant());
    QLT(2295, std::memcpy(&Info, pBlock, sizeof Info));
    QLT(2300, static const char* const kFlags[] = {"Debug ", "PreRel ", "Patched ", "Private ", "Info ",
                                                   "Special "};
        for (int bit = 0; bit < 6; ++bit) if (Info.dwFileFlags & (1u << bit)) Status += kFlags[bit]);
    QLT(
        2305, switch (Info.dwFileOS) {
            case 0x00010001:
                Target = "DOS-Win16";
                break;
            case 0x00010004:
                Target = "DOS-Win32";
                break;
            case 0x00020002:
                Target = "OS/2-16 PM-16";
                break;
            case 0x00030003:
                Target = "OS/2-16 PM-32";
                break;
            case 0x00040004:
                Target = "NT-Win32";
                break;
            // Any other OS value is reported as "Unknown".
            default:
                Target = "Unknown";
        });
    QLT(2310, return rt::Variant("Ver " + std::to_string(Info.dwFileVersionMS >> 16) + Separator +
                                 std::to_string(Info.dwFileVersionMS & 0xFFFF) + Separator +
                                 std::to_string(Info.dwFileVersionLS >> 16) + Separator +
                                 std::to_string(Info.dwFileVersionLS & 0xFFFF) + ", Status " + Status +
                                 ", target " + Target));
    return rt::Variant();
}

void ReadProxySettings() {
    Registry& reg = gRegistry();
    // Anything other than the exact text "True" reads as false.
    gCustomSettings = reg.GetKeyValue(HKEY_CURRENT_USER, kUserKey, "CustomSettings") == "True";
    gUseProxy = reg.GetKeyValue(HKEY_CURRENT_USER, kUserKey, "UseProxy") == "True";
    gProxyServer = reg.GetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyServer");
    // A port that is missing, 0 or outside 1..65535 reads as 80.
    double port = std::round(rt::Val(reg.GetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyPort")));
    // Rounding happens before the range check, so a stored "0.6" becomes 1 and is kept.
    gProxyPort = (port >= 1 && port <= 65535) ? static_cast<int32_t>(port) : 80;
    // The values are marked as read even when keys are missing, so ReadProxySettingsOnce will not
    // read them again on this thread.
    tProxySettingsRead = true;
}

void ReadProxySettingsOnce() {
    // Only the first call on a thread reads the registry. Later calls keep whatever the module
    // values hold.
    if (!tProxySettingsRead) ReadProxySettings();
}

}  // namespace modMain
