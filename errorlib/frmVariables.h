// The variable dump view: the error's context text in a read-only box.
#pragma once
#include "forms/Form.h"

class frmVariables : public forms::Form {
  public:
    static frmVariables& Instance();
    frmVariables();

    forms::TextBox txtVariables{this, "txtVariables"};
    forms::Image Image1{this, "Image1"};
    forms::Label Label1{this, "Label1"};
    forms::CommandButton cmdClose{this, "cmdClose"};

  protected:
    void Design() override;
    void Form_Load() override;

  private:
    void cmdClose_Click();
};
