// Shell services: opening documents and addresses.
#pragma once
#include <windef.h>
#include <winerror.h>

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

extern "C" {
// "open" (or no operation) on a document, web or mailto: address through the desktop's opener;
// a value above 32 on success, otherwise one of the SE_ERR_* numbers.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);
}
