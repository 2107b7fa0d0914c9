// Umbrella header of the platform layer, included as on the original platform.
#pragma once
#include <windef.h>
#include <winerror.h>
#include <winbase.h>
#include <winreg.h>
#include <winver.h>
#include <wingdi.h>
#include <winuser.h>
#include <shellapi.h>
#include <objbase.h>
#include <oleauto.h>
