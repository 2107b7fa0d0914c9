// A shared library with a resource block of its own, to show that each component reads its own block.
#include "forms/Resources.h"

extern "C" __attribute__((visibility("default"))) const char* ModuleResourceString(int32_t id) {
    static std::string text;
    try {
        text = forms::LoadResString(id);
    } catch (const rt::Error& e) {
        text = "error " + std::to_string(e.Number());
    }
    return text.c_str();
}
