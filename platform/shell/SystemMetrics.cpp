// Desktop window and system metrics: fixed classic values until the form toolkit supplies real ones.
#include "shell/SystemMetrics.h"

#include <windows.h>
#include <mutex>

namespace {

// The desktop window is not a real window here; any fixed non-zero table number serves.
constexpr uintptr_t kDesktopWindow = 0x10010;

std::mutex gProviderMutex;
platform::SystemMetricsProvider gProvider;

constexpr INT kScreenWidth = 1024;
constexpr INT kScreenHeight = 768;
constexpr INT kCaption = 19;

// The classic scheme at 96 dots per inch.
INT DefaultMetric(INT index) {
    switch (index) {
        case SM_CXSCREEN:
            return kScreenWidth;
        case SM_CYSCREEN:
            return kScreenHeight;
        case SM_CXFULLSCREEN:
            return kScreenWidth;
        case SM_CYFULLSCREEN:
            return kScreenHeight - kCaption;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYCAPTION:
        case SM_CYMENU:
            return kCaption;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        default:
            return 0;
    }
}

}  // namespace

namespace platform {

void SetSystemMetricsProvider(SystemMetricsProvider provider) {
    std::lock_guard lock(gProviderMutex);
    gProvider = std::move(provider);
}

}  // namespace platform

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(kDesktopWindow);
}

INT GetSystemMetrics(INT nIndex) {
    platform::SystemMetricsProvider provider;
    {
        std::lock_guard lock(gProviderMutex);
        provider = gProvider;
    }
    INT value = 0;
    if (provider && provider(nIndex, value)) return value;
    return DefaultMetric(nIndex);
}
