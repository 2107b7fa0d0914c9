#include "wizard/modStartup.h"

#include <rt/App.h>

#include "errortrap/Trap.h"
#include "wizard/frmMarlop.h"
#include "wizard/modListView.h"
#include "wizard/modTovApplication.h"

namespace modStartup {

namespace {
// The wizard window's default instance: it lives as long as the program.
rt::ObjPtr<frmMarlop> gMarlop;
}  // namespace

void Main() {
    QLT_TRAP(10, "modStartup", "Main", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(15, modQuilletSupport::qltInitialise());
    QLT(20, gMarlop = rt::New<frmMarlop>());
    QLT(25, gMarlop->Show(forms::vbModeless));
}

}  // namespace modStartup

// The program's module-level variables, in module order, for every error report.
std::string qltComponentGlobals() {
    return modListView::qltDumpMembers() + modTovApplication::qltDumpMembers();
}

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15,
              .Comments = "Checks the Kesmo Software products installed on this computer for upgrades.",
              .LegalCopyright = "Copyright (c) 2026 Kesmo Software. All rights reserved.",
              .CompanyName = "Kesmo Software", .FileDescription = "Kesmo Marlop Wizard",
              .ProductName = "Kesmo Marlop Wizard", .EXEName = "Marlop")
