// Apartments: every thread may create and call objects directly, so there is nothing to set up.
#include <objbase.h>

extern "C" {

// Keeps CoInitialize: S_OK; servers stay loaded, so no state is kept per thread.
HRESULT CoInitialize(LPVOID /*pvReserved*/) {
    return S_OK;
}

// Keeps CoUninitialize: nothing to tear down.
void CoUninitialize() {}

}  // extern "C"
