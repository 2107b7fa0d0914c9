// How a component names its own module: the handle of the loaded file that holds an address.
#pragma once
#include <windef.h>

namespace platform {

// Handle of the program or shared object holding `address` (a small table number, stable for the
// life of the process); NULL for an address outside every loaded file. Pass the address of one of the
// component's own functions or variables.
HMODULE ModuleOfAddress(const void* address);

}  // namespace platform
