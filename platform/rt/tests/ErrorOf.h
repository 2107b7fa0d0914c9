// For tests: the number of the run-time error a call raises, 0 when it raises none.
#pragma once
#include "rt/Error.h"

#include <cstdint>

namespace rttest {

template <class F>
int32_t ErrorOf(F&& f) {
    try {
        f();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace rttest
