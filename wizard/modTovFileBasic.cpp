/*
 * Looks up the first file-system entry matching a name and reports whether one exists and is not a
 * folder.
 */
#include "wizard/modTovFileBasic.h"

#include "errortrap/Trap.h"

#include <windows.h>

namespace modTovFileBasic {

bool FileExists(const std::string& Filename) {
    WIN32_FIND_DATAA WFD{};
    HANDLE search = INVALID_HANDLE_VALUE;
    int32_t hFile = -1;  // the handle as the number a dump shows
    bool Result = false;
    QLT_TRAP(6200, "modTovFileBasic", "FileExists", QLT_LOCALS(WFD, hFile), QLT_NONE, QLT_PARAMS(Filename));
    QLT(6205, search = FindFirstFileA(Filename.c_str(), &WFD);
        hFile = static_cast<int32_t>(reinterpret_cast<intptr_t>(search)));
    // No match leaves no search handle, so there is nothing for FindClose.
    QLT(6210, if (search == INVALID_HANDLE_VALUE) return false);
    QLT(6215, Result = (WFD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
    QLT(6220, FindClose(search));
    return Result;
}

}  // namespace modTovFileBasic
