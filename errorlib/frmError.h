// The error dialog: shows one error's report and offers diagnosis, variable dump and mail; hands back the
// answer the user chose (also left in the report's Action). One per thread; the object (its report and
// RetryConfirmed) outlives its window.
#pragma once
#include "errorlib/DiagnosisClient.h"
#include "errorlib/ErrorReport.h"
#include "forms/Form.h"

#include <rt/ObjPtr.h>
#include <rt/Object.h>

#include <cstdint>
#include <string>

class frmError : public forms::Form, private DiagnosisSteps {
  public:
    static frmError& Instance();
    frmError();

    // The report being shown; its owner stays referenced after unloading, until the next error.
    ErrorReport* Report = nullptr;
    void Attach(ErrorReport& TheReport, rt::ObjPtr<rt::Object> Owner);
    // The panel of a new error; with a diagnosis service (yes/no or seen-before) the Diagnose button too.
    void ShowPanel(ErrorPanel Panel);
    // With the user: fills the dialog, shows it modally (unless it is up already) and returns the answer.
    std::string Present();
    // Unloads every window of the library that is loaded.
    static void UnloadLibraryWindows();

    void Initialise();
    void SetBusy(int32_t Value);
    bool IsBusy() const { return mIsBusy; }
    // Asks the core for the diagnosis (NewDiagnosis, IsRefresh) and shows what it gives.
    void Diagnose();

    // A new error starts without an earlier error's confirmation.
    void ResetForNewError();

    forms::Image Image1{this, "Image1"};
    forms::Label Intro{this, "Intro"};
    forms::Label Label2{this, "Label2"};
    forms::Label Label5{this, "Label5"};
    forms::Label Label3{this, "Label3"};
    forms::Label Label4{this, "Label4"};
    forms::Label Component{this, "Component"};
    forms::Label ErrorNumber{this, "ErrorNumber"};
    forms::Label Location{this, "Location"};
    forms::Label Description{this, "Description"};
    forms::PictureBox picYesNoContainer{this, "picYesNoContainer"};
    forms::Label lblYesNoCaption{this, "lblYesNoCaption"};
    forms::Image Image2{this, "Image2"};
    forms::CommandButton cmdYes{this, "cmdYes"};
    forms::CommandButton cmdNo{this, "cmdNo"};
    forms::PictureBox picSeenBeforeContainer{this, "picSeenBeforeContainer"};
    forms::Label Label1{this, "Label1"};
    forms::Image Image3{this, "Image3"};
    forms::CommandButton cmdRefresh{this, "cmdRefresh"};
    forms::CommandButton cmdView{this, "cmdView"};
    forms::PictureBox picDefaultContainer{this, "picDefaultContainer"};
    forms::CommandButton cmdVariableDump{this, "cmdVariableDump"};
    forms::CommandButton cmdDiagnose{this, "cmdDiagnose"};
    forms::CommandButton cmdEmail{this, "cmdEmail"};
    forms::ControlArray<forms::CommandButton> cmdClose{this, "cmdClose", 2};
    forms::PictureBox picBusy{this, "picBusy"};
    forms::Label lblBusy{this, "lblBusy"};

  protected:
    void Design() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;
    void Form_KeyPress(int16_t& KeyAscii) override;

  private:
    void cmdClose_Click(int16_t Index);
    void cmdDiagnose_Click();
    void cmdEmail_Click();
    void cmdNo_Click();
    void cmdRefresh_Click();
    void cmdVariableDump_Click();
    void cmdView_Click();
    void cmdYes_Click();
    void Form_Initialize();
    void picBusy_Resize();
    void FitValueRows();

    // The windows around the core's requests.
    bool AskDetails() override;
    bool BeginWait() override;
    void EndWait() override;
    bool ClosedInWait() override;
    void ShowDiagnosis(const DiagnosisView& View) override;
    void CloseDialog() override;
    bool AskRetry() override;
    void EndBusy() override;

    bool RetryConfirmed = false;
    rt::ObjPtr<rt::Object> mOwner;
    bool mIsBusy = false;
    forms::Control* mHiddenPanel = nullptr;
    // How the user left the wait for the diagnosis service: Escape on the busy panel (the request failed)
    // or the window's close (the dialog closes).
    enum class WaitLeft { No, Escape, Closed };
    WaitLeft mWaitLeft = WaitLeft::No;
    bool mWaiting = false;  // from the busy panel's start to the request's end
    void LeaveWait(WaitLeft How);
};
