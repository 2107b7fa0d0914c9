// The windows library's part in a report: the dialog of a report with the user, on the thread that owns the
// windows and in its turn there, and the library's messages as boxes. Installed in the core as the library
// is loaded.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/Reporting.h"
#include "errorlib/WindowThread.h"
#include "errorlib/frmError.h"
#include "errorlib/modMain.h"
#include "errorlib/modStartup.h"
#include "forms/WindowThread.h"

#include <windows.h>
#include <winuser_forms.h>

#include <memory>

namespace {

class AttendedReport : public orbalt::ReportWindows {
  public:
    void Converse(ErrorReport& Report, rt::Object& Owner, ErrorPanel Panel,
                  DiagnosisClient& Client) override {
        // The user's details this thread read come along to the window thread.
        mTurn.Run([&, HandedOver = !orbalt::IsWindowThread(), FullName = modMain::gFullName,
                   EmailAddress = modMain::gEmailAddress] {
            modMain::gFullName = FullName;
            modMain::gEmailAddress = EmailAddress;
            frmError& Dialog = frmError::Instance();
            DiagnosisClient::Lend Request(Client);
            modStartup::EnsureStarted();
            // Counting references is for one thread: another thread's object is held there while the dialog
            // is up.
            Dialog.Attach(Report, HandedOver ? rt::ObjPtr<rt::Object>() : rt::ObjPtr<rt::Object>(&Owner));
            Dialog.ResetForNewError();
            modMain::gNotes.clear();
            Dialog.ShowPanel(Panel);
            forms::Clipboard.Clear();
            forms::Clipboard.SetText(Report.ErrorText);
            Dialog.Present();
        });
    }
    void Unload() override { mTurn.Run(frmError::UnloadLibraryWindows); }

  private:
    orbalt::WindowTurn mTurn;
};

std::unique_ptr<orbalt::ReportWindows> Open() {
    return std::make_unique<AttendedReport>();
}

// A box belongs to the thread that owns the windows, whichever thread reports.
void Tell(const std::string& Text, const std::string& Title, uint32_t Type) {
    orbalt::OnWindowThread([&] { MessageBoxA(nullptr, Text.c_str(), Title.c_str(), Type); });
}

bool OwnsTheWindows() {
    return forms::IsWindowThread();
}

const bool kInstalled =
    (orbalt::InstallWindows({&Open, &OwnsTheWindows}), modStartup::SetMessageSink(&Tell), true);

}  // namespace
