// The desktop window: a fixed handle, as nothing here draws on the real desktop.
#include <windows.h>

#include <cstdint>

namespace {

// The desktop window is not a real window here; any fixed non-zero table number serves.
constexpr uintptr_t kDesktopWindow = 0x10010;

}  // namespace

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(kDesktopWindow);
}
