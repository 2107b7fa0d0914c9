// The connection error dialog: Retry, Proxy Settings or Cancel after a failed diagnosis request.
#pragma once
#include "forms/Form.h"

class frmConnectError : public forms::Form {
  public:
    static frmConnectError& Instance();
    frmConnectError();

    // True after Cancel or the close box, false after Retry; frmError::AskRetry reads it once the
    // modal Show returns.
    bool Cancelled = false;

    forms::CommandButton cmdRetry{this, "cmdRetry"};
    forms::CommandButton cmdProxySettings{this, "cmdProxySettings"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Image Image1{this, "Image1"};
    forms::Label lblCaption{this, "lblCaption"};

    // The text is held only in lblCaption; frmError::AskRetry sets it before every Show.
    std::string MessageText();
    void SetMessageText(const std::string& Value);

  protected:
    void Design() override;
    void Form_Load() override;
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;

  private:
    void cmdCancel_Click();
    void cmdProxySettings_Click();
    void cmdRetry_Click();
};
