// What the window tests share: the registered upgrade-check library, maker-service on loopback as the
// proxy, demo-like products in the machine hive, message boxes answered and recorded, and pictures of
// window states saved for looking at.
#pragma once
#include <forms/MsgBoxTestHooks.h>
#include <rt/ObjPtr.h>

#include <memory>
#include <string>
#include <vector>

#include "WizardFixture.h"
#include "wizard/frmMarlop.h"

// After the platform's headers: the resolver headers under the web server define DELETE as well.
#include "MakerService.h"

namespace wizardtest {

class WindowsTest : public WizardTest {
  public:
    static void SnapForm(forms::Form& form, const std::string& name);

  protected:
    void SetUp() override;
    void TearDown() override;

    // A product in the machine hive: version file (none when version is empty), display name, icon.
    void AddProduct(const std::string& code, const std::string& name, const std::string& version,
                    const std::string& icon = "office");
    // The catalogue maker-service answers from ("[CODE]" sections).
    void SetCatalogue(const std::string& text);
    // A loaded, shown wizard window.
    rt::ObjPtr<frmMarlop> OpenWizard();
    // Saves the window as build/tests/wizard-pictures/<name>.png.
    void Snap(forms::Form& form, const std::string& name) { SnapForm(form, name); }
    // The rows of a list: text and sub-items joined by "|".
    static std::vector<std::string> Rows(forms::ListView& list);
    // The rows a list view shows (none while its window is not loaded: they go with it); the images an
    // image list holds.
    static int RowCount(forms::ListView& list);
    static int ImageCount(forms::ImageList& list);

    std::vector<forms::MessageBoxRequest> boxes;
    std::unique_ptr<makerservice::MakerService> service;
    std::string iconDir;
};

}  // namespace wizardtest
