// The component identity and shared variables of the test programs, in place of the library's own.
#include "errortrap/Trap.h"
#include "updatelib/modTessity.h"
#ifdef TESSITY_WITH_MODEL
#include "xml/modXMLParser.h"
#endif

#include <rt/App.h>

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10)

std::string qltComponentGlobals() {
#ifdef TESSITY_WITH_MODEL
    return modXMLParser::qltDumpMembers() + modTessity::qltDumpMembers();
#else
    return modTessity::qltDumpMembers();
#endif
}
