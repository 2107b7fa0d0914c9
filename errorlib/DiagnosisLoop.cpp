// The requests and retries of a diagnosis, around which the dialog shows its windows. Its statements are
// numbered as the dialog's, which did this once.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/Registry.h"
#include "errorlib/modMain.h"
#include "errortrap/Trap.h"

#include <windows.h>

using modMain::gRegistry;

void orbalt::Diagnose(ErrorReport& Report, DiagnosisSteps* Steps) {
    bool Obtained = false;
    DiagnosisClient& Client = DiagnosisClient::Current();
    QLT_TRAP(1560, "frmError", "Diagnose", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(
        1565, if (Report.NewDiagnosis && !Report.IsRefresh && Steps) {
            if (!Steps->AskDetails()) return;
            gRegistry().SetKeyValue(HKEY_CURRENT_USER, modMain::kUserKey, "FullName",
                                    rt::Variant(modMain::gFullName), REG_SZ);
            gRegistry().SetKeyValue(HKEY_CURRENT_USER, modMain::kUserKey, "EmailAddress",
                                    rt::Variant(modMain::gEmailAddress), REG_SZ);
        });
    QLT(
        1570, for (;;) {
            {
                // The wait ends with the request, a failure inside it included.
                const struct Waiting {
                    DiagnosisSteps* Steps;
                    ~Waiting() {
                        if (Steps) Steps->EndWait();
                    }
                } During{Steps};
                // A wait left before the request started asks nothing.
                Obtained = (!Steps || Steps->BeginWait()) &&
                           Client.Diagnose(Report, Report.NewDiagnosis || Report.IsRefresh
                                                       ? std::string()
                                                       : orbalt::SavedPagePath(orbalt::ReportID(Report)));
            }
            if (!Steps) break;
            // Closed during the wait: no window of the library opens over a dialog that is going.
            if (Steps->ClosedInWait()) break;
            if (Obtained) {
                Steps->ShowDiagnosis(Client.View);
                if (!Client.Action.empty()) Report.Action = Client.Action;
                if (Report.NewDiagnosis) Steps->CloseDialog();
                break;
            }
            if (!Steps->AskRetry()) break;
        });
    QLT(1575, if (Steps) Steps->EndBusy());
}
