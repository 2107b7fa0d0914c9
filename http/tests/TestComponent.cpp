// The test program stands in for the upgrade-check library: its identity and its module-level variables.
#include "errortrap/modQuilletSupport.h"

#include <rt/App.h>

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
    return {};
}
