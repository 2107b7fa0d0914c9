// The error dialog, second part: its values put on the window, their rows fitted, the busy panel.
#include "errorlib/frmError.h"

#include "errorlib/TextFit.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

#include <windows.h>
#include <winuser_system.h>

#include <algorithm>
#include <iterator>
#include <vector>

void frmError::Initialise() {
    QLT_TRAP(1780, "frmError", "Initialise", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1785, cmdVariableDump.SetVisible(orbalt::Setting(*Report, "ShowVariableDumpButton") == "True"));
    QLT(1790, cmdEmail.SetVisible(!orbalt::Setting(*Report, "DefaultSupportAddress").empty()));
    QLT(1795, Component.SetCaption(orbalt::ShownPart(Report->Component)));
    QLT(1800, ErrorNumber.SetCaption(std::to_string(Report->ErrorNumber)));
    QLT(1805, Location.SetCaption(orbalt::ShownPart(Report->Location)));
    // A description longer than the label is given still reads whole (up to 8 KiB) in its tool tip.
    QLT(1810, Description.SetCaption(orbalt::ShownPart(Report->Description));
        Description.SetToolTipText(Report->Description.size() > Description.Caption().size()
                                       ? orbalt::ShownPart(Report->Description, 8192)
                                       : std::string()));
    QLT(1815, SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, 0x13));
    QLT(1820, FitValueRows());
}

// Long values take the free space above the panels, each row moving the rows under it down. When there is
// not room for all, the location (whose line number comes last) goes first, then the description.
void frmError::FitValueRows() {
    const int32_t Limit = std::min({picDefaultContainer.Top(), picSeenBeforeContainer.Top(),
                                    picYesNoContainer.Top() + lblYesNoCaption.Top()});
    forms::Label* Rows[][2] = {
        {&Label2, &Component}, {&Label5, &ErrorNumber}, {&Label3, &Location}, {&Label4, &Description}};
    for (size_t Row : {2, 3, 0, 1}) {
        std::vector<forms::Control*> Below;
        for (size_t Next = Row + 1; Next < std::size(Rows); ++Next)
            Below.insert(Below.end(), {Rows[Next][0], Rows[Next][1]});
        orbalt::GrowIntoFreeSpace(*Rows[Row][1], Limit, Below);
    }
}

void frmError::Form_Load() {
    QLT_TRAP(1895, "frmError", "Form_Load", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1900, modMain::LoadResStrings(*this));
}

void frmError::picBusy_Resize() {
    QLT_TRAP(1920, "frmError", "picBusy_Resize", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1925, lblBusy.Move(0, picBusy.Height() / 2 - (lblBusy.Height() - 2), picBusy.Width()));
}

void frmError::SetBusy(int32_t Value) {
    QLT_TRAP(1955, "frmError", "Busy", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1960, picBusy.Move(0, 0, ScaleWidth(), ScaleHeight()));
    QLT(
        1965,
        if (Value == -1) {
            if (!mIsBusy) {
                mHiddenPanel = nullptr;
                for (forms::PictureBox* Panel :
                     {&picDefaultContainer, &picSeenBeforeContainer, &picYesNoContainer})
                    if (Panel->Visible()) {
                        mHiddenPanel = Panel;
                        break;
                    }
                if (mHiddenPanel) mHiddenPanel->SetVisible(false);
                mIsBusy = true;
                picBusy.SetVisible(true);
                picBusy.ZOrder(0);
            }
        } else {
            mIsBusy = false;
            if (mHiddenPanel) mHiddenPanel->SetVisible(true);
            mHiddenPanel = nullptr;
            picBusy.SetVisible(false);
        });
    QLT(1970, forms::DoEvents());
}
