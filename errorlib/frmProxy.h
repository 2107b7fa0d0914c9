// The proxy settings dialog; LoadProxySettings and SaveProxySettings (modMain) move its values.
#pragma once
#include "forms/Form.h"

class frmProxy : public forms::Form {
  public:
    static frmProxy& Instance();
    frmProxy();

    bool Cancelled = false;

    forms::ControlArray<forms::OptionButton> optSettingsType{this, "optSettingsType", 2};
    forms::CheckBox chkUseProxy{this, "chkUseProxy"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox txtServer{this, "txtServer"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox txtPort{this, "txtPort"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

  protected:
    void Design() override;
    void Form_Load() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;

  private:
    void chkUseProxy_Click();
    void cmdCancel_Click();
    void cmdOK_Click();
    void optSettingsType_Click(int16_t Index);
    void txtPort_KeyPress(int16_t& KeyAscii);
};

// Whether a port text is a whole number from 1 to 65535 (blanks around it allowed).
bool IsValidProxyPort(const std::string& Text);
