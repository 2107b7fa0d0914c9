// The error dialog: shows one error and offers diagnosis, variable dump and mail; leaves the answer in the
// error's Action. One per thread; the object outlives its window.
#pragma once
#include <rt/ObjPtr.h>

#include <cstdint>

class Error;

class frmError {
  public:
    static frmError& Instance();

    rt::ObjPtr<::Error> Error;  // the error being shown; stays after unloading

    // Asking loads the window.
    bool Visible();
    bool Loaded() const { return mLoaded; }
    void Load();
    void Unload();
    void ShowModeless();
    void ShowModal();
    void Hide();

    void Initialise();
    void SetBusy(int32_t Value);
    bool IsBusy() const { return mIsBusy; }
    void Diagnose();

    // Controls the handler drives.
    bool cmdDiagnoseVisible = false;
    bool picYesNoContainerVisible = false;
    bool picSeenBeforeContainerVisible = false;
    bool picDefaultContainerVisible = false;

    // A new error starts without an earlier error's confirmation.
    void ResetForNewError() { RetryConfirmed = false; }

  private:
    bool RetryConfirmed = false;
    bool mLoaded = false;
    bool mVisible = false;
    bool mIsBusy = false;
    int mHiddenPanel = 0;
};
