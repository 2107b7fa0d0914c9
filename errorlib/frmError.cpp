#include "errorlib/frmError.h"

#include "errorlib/Error.h"
#include "errorlib/frmDiagnosis.h"
#include "errortrap/Trap.h"

frmError& frmError::Instance() {
    static thread_local frmError form;
    return form;
}

bool frmError::Visible() {
    if (!mLoaded) Load();
    return mVisible;
}

void frmError::Load() {
    if (mLoaded) return;
    mLoaded = true;
    mVisible = false;
    mIsBusy = false;
    mHiddenPanel = 0;
    cmdDiagnoseVisible = picYesNoContainerVisible = picSeenBeforeContainerVisible =
        picDefaultContainerVisible = false;
}

void frmError::Unload() {
    mLoaded = false;
    mVisible = false;
}

void frmError::ShowModeless() {
    Load();
    mVisible = true;
}

void frmError::ShowModal() {
    Load();
    mVisible = true;
}

void frmError::Hide() {
    mVisible = false;
}

void frmError::Initialise() {
    Load();
}

void frmError::Diagnose() {
    bool Obtained = false;
    QLT_TRAP(1560, "frmError", "Diagnose", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1565, SetBusy(-1));
    QLT(1570, Obtained = frmDiagnosis::Instance().Diagnose(*Error, Error->NewDiagnosis || Error->IsRefresh
                                                                       ? std::string()
                                                                       : orbalt::SavedPagePath(Error->ID())));
    QLT(1575, (void)Obtained);
    QLT(1580, SetBusy(0));
}

void frmError::SetBusy(int32_t Value) {
    QLT_TRAP(1955, "frmError", "Busy", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1960, Load());
    QLT(
        1965,
        if (Value == -1) {
            if (!mIsBusy) {
                mHiddenPanel = picDefaultContainerVisible      ? 1
                               : picSeenBeforeContainerVisible ? 2
                               : picYesNoContainerVisible      ? 3
                                                               : 0;
                if (mHiddenPanel == 1) picDefaultContainerVisible = false;
                if (mHiddenPanel == 2) picSeenBeforeContainerVisible = false;
                if (mHiddenPanel == 3) picYesNoContainerVisible = false;
                mIsBusy = true;
            }
        } else {
            mIsBusy = false;
            if (mHiddenPanel == 1) picDefaultContainerVisible = true;
            if (mHiddenPanel == 2) picSeenBeforeContainerVisible = true;
            if (mHiddenPanel == 3) picYesNoContainerVisible = true;
            mHiddenPanel = 0;
        });
}
