// The user details dialog: name, e-mail address and a description for a new diagnosis; edits gFullName,
// gEmailAddress and gNotes.
#pragma once
#include "forms/Form.h"

class frmCaptureDetails : public forms::Form {
  public:
    static frmCaptureDetails& Instance();
    frmCaptureDetails();

    // frmError::AskDetails reads this after the modal Show returns, and goes on only when it is
    // false and the error dialog is still loaded.
    bool Cancelled = false;

    // Tab order first.
    forms::TextBox txtFullName{this, "txtFullName"};
    forms::TextBox txtEmailAddress{this, "txtEmailAddress"};
    forms::TextBox txtDescription{this, "txtDescription"};
    forms::CommandButton cmdProxy{this, "cmdProxy"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Image Image1{this, "Image1"};
    forms::Label Label1{this, "Label1"};
    forms::Label Label2{this, "Label2"};
    forms::Label Label3{this, "Label3"};
    forms::Image Image2{this, "Image2"};
    forms::Label Label4{this, "Label4"};

  protected:
    void Design() override;
    void Form_Load() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;

  private:
    void cmdCancel_Click();
    void cmdOK_Click();
    void cmdProxy_Click();
    void txtDescription_Change();
    void txtEmailAddress_Change();
    void txtFullName_Change();
    bool Loading = false;
};
