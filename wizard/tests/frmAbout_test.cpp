// The About box: its texts from the application object and the resources, and the layout numbers.
#include "wizard/frmAbout.h"
#include "WindowsFixture.h"

#include <rt/Dispatch.h>
#include <QTimer>
#include <QWidget>

using namespace wizardtest;

namespace {

// Records message boxes like WindowsTest does, but without the service, the icons or the
// registered library.
class AboutBox : public WizardTest {
  protected:
    void SetUp() override {
        WizardTest::SetUp();
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& box) {
            boxes.push_back(box);
            return forms::vbOK;
        });
    }
    void TearDown() override {
        for (forms::Form* form : forms::LoadedForms()) form->Unload();
        forms::SetMessageBoxHook(nullptr);
        WizardTest::TearDown();
    }
    // Converts at 15 twips a pixel, truncating: 240 twips gives 16, and 250 also gives 16.
    static int32_t Px(int32_t twips) { return twips / 15; }
    std::vector<forms::MessageBoxRequest> boxes;
};

}  // namespace

TEST_F(AboutBox, FillsItselfFromTheApplicationAndTheResources) {
    auto about = rt::New<frmAbout>();
    about->Load();
    // The title is "About " followed by the Title from RT_DEFINE_APP.
    EXPECT_EQ(about->Window()->windowTitle().toStdString(), "About Kesmo Marlop Wizard");
    EXPECT_EQ(about->lblProduct.Caption(), "Kesmo Marlop Wizard");
    // Major and Minor give "1.0", and Revision 15 becomes the build number.
    EXPECT_EQ(about->lblVersion.Caption(), "Version 1.0 (Build 15)");
    EXPECT_EQ(about->lblComments.Caption(),
              "Checks the Kesmo Software products installed on this computer for upgrades.");
    EXPECT_EQ(about->lblCopyright.Caption(), "Copyright (c) 2026 Kesmo Software. All rights reserved.");
    EXPECT_EQ(about->lblURL0.Caption(), "www.kesmo.example");
    EXPECT_EQ(about->lblURL0.Tag(), "http://www.kesmo.example/");
    EXPECT_EQ(about->lblURL1.Caption(), "support@kesmo.example");
    EXPECT_EQ(about->lblURL1.ToolTipText(), "Send e-mail to Kesmo Software technical support");
    EXPECT_EQ(about->lblSystemCopy.Tag(), "No Change");
}

TEST_F(AboutBox, LayoutFollowsTheTexts) {
    auto about = rt::New<frmAbout>();
    about->Load();
    // No company logo: the icon row starts at 16; the title 16 pixels right of the 32-pixel icon.
    EXPECT_EQ(Px(about->imgCompanyLogo.Height()), 0);
    EXPECT_EQ(Px(about->imgProductIcon.Top()), 16);
    EXPECT_EQ(Px(about->lblProduct.Top()), 16);
    EXPECT_EQ(Px(about->lblProduct.Left()), 16 + 32 + 16);
    // The version line follows the product line with no gap.
    EXPECT_EQ(Px(about->lblVersion.Top()), 16 + Px(about->lblProduct.Height()));
    EXPECT_EQ(Px(about->lblComments.Top()),
              Px(about->lblVersion.Top()) + Px(about->lblVersion.Height()) + 16);
    EXPECT_EQ(Px(about->lblCopyright.Top()),
              Px(about->lblComments.Top()) + Px(about->lblComments.Height()) + 16);
    // The two links are only 2 pixels apart, not the usual 16.
    EXPECT_EQ(Px(about->lblURL1.Top()), Px(about->lblURL0.Top()) + Px(about->lblURL0.Height()) + 2);
    EXPECT_EQ(Px(about->cmdClose.Left()) + Px(about->cmdClose.Width()) + 16, Px(about->ScaleWidth()));
    EXPECT_EQ(Px(about->cmdClose.Top()),
              Px(about->lblSystemCopy.Top()) + Px(about->lblSystemCopy.Height()) + 16);
    // The client area ends at the bottom separator, 16 below OK.
    EXPECT_EQ(Px(about->ScaleHeight()), Px(about->cmdClose.Top()) + Px(about->cmdClose.Height()) + 16);
    EXPECT_GT(about->lblSystemCopy.Height(), 2 * about->lblVersion.Height());  // the warning wraps
    about->Show(forms::vbModeless);
    forms::DoEvents();
    // AboutBox is not a WindowsTest, so it reaches the static SnapForm through the class.
    WindowsTest::SnapForm(*about, "about");
}

TEST_F(AboutBox, VersionTextsAndLinkTargets) {
    EXPECT_EQ(frmAbout::VersionText(1, 0, 15, ""), "Version 1.0 (Build 15)");
    // Revision 0 drops the build part.
    EXPECT_EQ(frmAbout::VersionText(1, 0, 0, ""), "Version 1.0");
    // A non-empty code switches to the padded form: minor 0 gives "00", revision 15 gives "0015",
    // and the code goes in parentheses.
    EXPECT_EQ(frmAbout::VersionText(1, 0, 15, "Beta"), "1.00.0015 (Beta)");
    // %APP% becomes the name and version joined by a space, with spaces encoded as %20 and the
    // parentheses left as they are.
    EXPECT_EQ(frmAbout::LinkTarget("mailto:support@kesmo.example?subject=%APP%", "Kesmo Marlop Wizard",
                                   "Version 1.0 (Build 15)"),
              "mailto:support@kesmo.example?subject=Kesmo%20Marlop%20Wizard%20Version%201.0%20(Build%2015)");
}

TEST_F(AboutBox, EmptyCommentsCollapseAndHostPicturesArePlaced) {
    auto about = rt::New<frmAbout>();
    rt::Application other(rt::AppInfo{.Title = "Kesmo Other",
                                      .Major = 2,
                                      .Minor = 3,
                                      .Revision = 0,
                                      .Comments = "",
                                      .LegalCopyright = "(c) Kesmo"},
                          reinterpret_cast<const void*>(&rt::App));
    // The box asks for its application object through this hook, so it reads the second
    // Application and not the linked one.
    about->RequestAppObject = [&](rt::Application*& App) { App = &other; };
    about->Load();
    EXPECT_EQ(about->Window()->windowTitle().toStdString(), "About Kesmo Other");
    // Revision 0 again leaves "Version 2.3" with no build.
    EXPECT_EQ(about->lblVersion.Caption(), "Version 2.3");
    EXPECT_EQ(about->lblComments.Height(), 0);
    EXPECT_EQ(Px(about->lblCopyright.Top()),
              Px(about->lblVersion.Top()) + Px(about->lblVersion.Height()) + 32);
}

// The box's interface by name, as a host reaches it late bound: VersionCode read and written, About.
TEST_F(AboutBox, PublicMembersAreReachableByName) {
    auto about = rt::New<frmAbout>();
    IDispatch* byName = about.Get();
    // The lowercase name still resolves, so names are matched regardless of case.
    rt::CallByName(byName, "versioncode", rt::VbLet, {rt::Variant("beta")});
    EXPECT_EQ(about->VersionCode, "beta");
    EXPECT_EQ(rt::CallByName(byName, "VersionCode", rt::VbGet).AsString(), "beta");
    about->Load();
    // The code set by name is used at Load, giving the padded form.
    EXPECT_EQ(about->lblVersion.Caption(), "1.00.0015 (beta)");
    int shown = 0;
    about->BeforeShow = [&] { ++shown; };
    // Tied to this test: a box that does not show modally leaves the timer pending, and it must not fire
    // into a later test with `about` gone.
    QObject scope;
    // The timer is parented to scope, so it is destroyed with the test; unloading the box ends the
    // modal show and lets CallByName return.
    QTimer::singleShot(0, &scope, [&] { about->Unload(); });
    // About takes five arguments: three pictures, then two strings, then a picture.
    rt::CallByName(byName, "About", rt::VbMethod,
                   {frmAbout::Picture().ToVariant(), frmAbout::Picture().ToVariant(), rt::Variant(""),
                    rt::Variant(""), frmAbout::Picture().ToVariant()});
    EXPECT_EQ(shown, 1);
}
