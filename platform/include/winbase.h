// Base services: last error, modules, files, system information.
#pragma once
#include <windef.h>
#include <winerror.h>

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
}
