// The login dialog of the maker's web service: a user name and a password checked against the service's
// user validation page. No member of Tessity shows it; a caller shows it modally, reads Success and
// ResultData, then sets SafeToUnload and unloads it.
//
//   auto dlg = rt::New<frmLogin>();
//   dlg->Show(forms::vbModal);          // every way of closing only hides it
//   if (dlg->Success) id = dlg->ResultData;
//   dlg->SafeToUnload = true;
//   dlg->Unload();
#pragma once
#include "forms/Form.h"
#include "forms/UserControl.h"
#include "gdi/StdPicture.h"
#include "updatelib/pucHyperlinkLabel.h"

#include <cstdint>
#include <string>

class frmLogin : public forms::Form {
  public:
    frmLogin();

    // True once a validation succeeded.
    bool Success = false;
    // While False, every attempt to close the dialog only hides it.
    bool SafeToUnload = false;
    // The user id the service returned, as text; "0" after the dialog has loaded.
    std::string ResultData;

    forms::Image Image1{this, "Image1"};
    forms::ControlArray<forms::Label> lblHdr{this, "lblHdr", 3};
    forms::ControlArray<forms::UserControlSite<pucHyperlinkLabel>> hypProfile{this, "hypProfile", 3};
    forms::Shape shpFill{this, "shpFill"};
    forms::ControlArray<forms::TextBox> txtField{this, "txtField", 2};
    forms::ControlArray<forms::CommandButton> cmdAction{this, "cmdAction", 2};

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  protected:
    void Design() override;
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;

  private:
    void cmdAction_Click(int16_t Index);
    void txtField_GotFocus(int16_t Index);

    bool mActivated = false;                      // the first activation restores the mouse pointer
    bool mFetching = false;                       // an OK press waits for the service's answer
    bool mFetchCancelled = false;                 // that wait was ended by closing the dialog
    rt::ObjPtr<platform::gdi::StdPicture> mLogo;  // the picture Image1 shows
};
