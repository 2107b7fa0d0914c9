// Network services: the name of the current user.
#pragma once
#include <windef.h>
#include <winerror.h>

extern "C" {
// Account name of the current user (lpName NULL); ERROR_MORE_DATA with the size needed (with the NUL)
// in *lpnLength when the buffer is short; ERROR_NOT_CONNECTED for a device name or an unknown account.
DWORD WNetGetUserA(LPCSTR lpName, LPSTR lpUserName, LPDWORD lpnLength);
}
