// Labels: text that wraps within the label's width, an access key ("&x") that moves the focus to the
// control after the label in tab order, and sizing to the text.
//
//   forms::Label lblCaption{this, "lblCaption"};
//   lblCaption.Move(810, 225, 4740, 720);       // Design(): wraps within 4740 twips
//   lblStatus.SetAutoSize(true);                 // as wide as its text on one line
//   lblCaption.SetCaption("Checking for upgrades...");   // raises Change
#pragma once
#include <string>
#include <string_view>

#include "forms/Control.h"

namespace forms {

// A caption's text as it shows: "&x" marks x as the access key (drawn underlined), "&&" is one ampersand,
// and a "&" that ends the caption shows nothing.
std::string WithoutAccessMarks(std::string_view caption);

class Label : public Control {
  public:
    Label(Form* form, std::string name, int16_t index = -1);

    void SetCaption(const std::string& value) override;
    // The program's own tool tip (an elided label shows its whole text as one of its own).
    std::string ToolTipText() override;
    void SetToolTipText(const std::string& value) override;
    void SetAlignment(int32_t value);
    void SetAutoSize(bool value);
    void SetWordWrap(bool value);
    void SetUseMnemonic(bool value);
    // A link: Tab reaches it and it shows the focus frame, Enter and Space click it, and screen readers
    // hear a link named by its text. It looks as before while it has no focus.
    void SetLink(bool value);
    bool IsLink() const { return mDesign.link; }

  protected:
    DesignDefaults Defaults() const override;
    QWidget* CreateWidget(QWidget* parent) override;
    void TextChanged() override;
    int Room() const override;
    void ShowCaption(const std::string& caption) override;

  private:
    friend class FormEvents;  // access keys
    struct Design {
        int32_t alignment = vbLeftJustify;
        bool autoSize = false, wordWrap = false, useMnemonic = true, link = false;
    };
    Design mDesign;
};

}  // namespace forms
