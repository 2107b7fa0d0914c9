// Command buttons: Click, the form's default button (Enter) and cancel button (Escape), and the
// graphical style (a picture centred above the caption).
//
//   forms::CommandButton cmdOK{this, "cmdOK"};
//   cmdOK.Click = [this] { Hide(); };
//   cmdOK.SetDefault(true);                  // Design(): Enter presses it
//   cmdCancel.SetCancel(true);               // Escape presses it
//   cmdMail.SetPicture(static_cast<HICON>(icon));
#pragma once
#include "forms/Control.h"

namespace forms {

class CommandButton : public Control {
  public:
    CommandButton(Form* form, std::string name, int16_t index = -1);

    // One default and one cancel button per form: setting one clears the others, as in the original.
    bool Default();
    void SetDefault(bool value);
    bool Cancel();
    void SetCancel(bool value);
    // The graphical style's picture (the handle stays the caller's and must live while shown).
    void SetPicture(HICON icon);

  protected:
    QWidget* CreateWidget(QWidget* parent) override;
    void ConnectEvents(QWidget* widget) override;
    void ShowCaption(const std::string& caption) override;

  private:
    struct Design {
        bool isDefault = false, isCancel = false;
        HANDLE picture = nullptr;
    };
    Design mDesign;
};

}  // namespace forms
