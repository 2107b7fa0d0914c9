// The formatted label's access key in a real (offscreen) window: the caption's "&" marks it, and Alt with
// it passes the focus on to the next control in tab order, as a plain label does.
#include <forms/Form.h>
#include <forms/ListView.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>

#include "ControlFixture.h"
#include "controls/pucFontLabel.h"
#include "platform/forms/tests/FormState.h"

namespace {

// The label sits before lvwProducts, the control its access key is expected to focus, and cmdNext
// is where each key press starts.
class frmHeader : public forms::Form {
  public:
    forms::UserControlSite<pucFontLabel> flbHeader{this, "flbHeader"};
    forms::ListView lvwProducts{this, "lvwProducts"};
    forms::CommandButton cmdNext{this, "cmdNext"};

  protected:
    void Design() override {
        SetClientSize(6000, 3000);
        SetFont({"Tahoma", 8.25f});
        flbHeader.Move(150, 150, 5000, 450);
        // The "&P" in this design caption is the key the final stored-settings check presses.
        flbHeader.SetProperties(
            {{"Caption", "Available &Products:"}, {"AutoSize", true}, {"WordWrap", true}});
        lvwProducts.Move(150, 750, 5000, 1500);
        cmdNext.Move(4000, 2400, 1140, 360);
        cmdNext.SetCaption("&Next>>");
    }
};

class FontLabelKeysTest : public controlstest::ControlFixture<frmHeader> {
  protected:
    // Focus starts on cmdNext, so a press that matches no enabled label leaves it there.
    void Show() {
        form = rt::New<frmHeader>();
        form->Show();
        QApplication::setActiveWindow(form->Window());
        form->cmdNext.SetFocus();
    }
};

TEST_F(FontLabelKeysTest, TheCaptionsAmpersandMarksTheAccessKey) {
    Show();
    struct Case {
        const char* caption;
        const char* keys;
    } cases[] = {
        {"Available &Products:", "p"},
        {"|B=1|bold |B=0|text|BR||BR|&Results:", "r"},
        {"Tom && Jerry", ""},
        {"Tom && &Jerry", "j"},
        {"&First and &Second", "f"},
        {"Ends in &", ""},
        {"& alone", ""},
        {"No key", ""},
    };
    // Each caption is applied in turn. "&&" is a literal ampersand, only the first single "&"
    // counts, an "&" at the end or before a blank gives no key, and mark-up commands around it do
    // not hide it. In every case the label forwards focus and never takes it itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        form->flbHeader->SetCaption(c.caption);
        EXPECT_EQ(form->flbHeader->AccessKeys(), c.keys);
        EXPECT_TRUE(form->flbHeader->ForwardFocus());
        EXPECT_FALSE(form->flbHeader->CanGetFocus());
    }
}

TEST_F(FontLabelKeysTest, AltAndTheKeyFocusesTheControlAfterTheLabel) {
    Show();
    struct Case {
        const char* caption;
        Qt::Key key;
        bool enabled;
        forms::Control* focus;
    } cases[] = {
        {"Available &Products:", Qt::Key_P, true, &form->lvwProducts},
        {"&Results:", Qt::Key_R, true, &form->lvwProducts},
        {"&Results:", Qt::Key_P, true, &form->cmdNext},              // not its key
        {"Available &Products:", Qt::Key_P, false, &form->cmdNext},  // a disabled label takes none
        {"Available &&Products:", Qt::Key_P, true, &form->cmdNext},  // an ampersand, no key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        form->flbHeader->SetCaption(c.caption);
        form->flbHeader->SetEnabled(c.enabled);
        // Focus is reset to cmdNext before each press so the previous case's result cannot carry
        // over.
        form->cmdNext.SetFocus();
        // The Alt chord goes to whichever widget holds focus, as a user's key press would.
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
        EXPECT_EQ(formstate::FocusedControl(*form), c.focus);
    }
    // Stored settings give the key as well (the design's caption).
    form->Unload();
    // The new form applies its design caption again, with the label enabled, so Alt+P must reach
    // lvwProducts once more.
    Show();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(formstate::FocusedControl(*form), &form->lvwProducts);
}

}  // namespace
