// Text boxes: one line, or several (MultiLine) with CR LF line ends and scroll bars; locked (read-only),
// password characters, a length limit, and the selection.
//
//   forms::TextBox txtDetails{this, "txtDetails"};
//   txtDetails.SetMultiLine(true);           // Design(): remakes the box keeping its other settings
//   txtDetails.SetScrollBars(forms::vbVertical);
//   txtDetails.SetText("First line\r\nSecond line");
//   txtDetails.Change = [this] { cmdOK.SetEnabled(!txtDetails.Text().empty()); };
#pragma once
#include "forms/Control.h"

namespace forms {

class TextBox : public Control {
  public:
    TextBox(Form* form, std::string name, int16_t index = -1);

    // A text box's caption is its text.
    std::string Caption() override;
    void SetCaption(const std::string& value) override;
    std::string Text() override;
    void SetText(const std::string& value) override;
    bool MultiLine();
    void SetMultiLine(bool value);  // design time: remakes the box keeping its other settings
    void SetScrollBars(int32_t value);
    void SetLocked(bool value);
    void SetMaxLength(int32_t value);  // 0: no limit
    void SetPasswordChar(const std::string& value);
    int32_t SelStart();
    void SetSelStart(int32_t value);
    int32_t SelLength();
    void SetSelLength(int32_t value);
    std::string SelText();

  protected:
    DesignDefaults Defaults() const override;
    QWidget* CreateWidget(QWidget* parent) override;
    void ConnectEvents(QWidget* widget) override;
    void ApplyBorderStyle(QWidget* widget, int32_t value) override;

  private:
    struct Design {
        int32_t alignment = vbLeftJustify;
        int32_t scrollBars = vbSBNone;
        int32_t maxLength = 0;
        bool multiLine = false, locked = false;
        std::string passwordChar;
    };
    Design mDesign;
};

}  // namespace forms
