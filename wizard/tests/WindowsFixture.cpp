/*
 * Prepares the shared environment for the window tests and the helpers that read forms back. SetUp
 * runs the base setup first, because that is where the per-test folder comes from. It then
 * registers libtessity.so and writes product icons into that folder. Next it starts maker-service
 * over an empty catalogue and points http_proxy at the port it binds. Last, it hooks message boxes
 * so that each one is recorded and answered OK. TearDown works in reverse order: it unloads the
 * forms and drains their events while the hook still answers, clears the hook, stops the service,
 * and then lets the base class delete the folder.
 */
#include "WindowsFixture.h"

#include <QAbstractItemView>
#include <QPixmap>
#include <QTreeView>
#include <QWidget>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

#include <forms/ListViewTestHooks.h>
#include <version/VersionBlock.h>
#include "MakerService.h"
#include "VerFixture.h"

namespace wizardtest {

namespace {

// Falls back to the working directory when KESMO_BIN_DIR is unset, and the library, the icon tool
// and the picture folder are all found relative to this result.
std::string BinDir() {
    const char* bin = std::getenv("KESMO_BIN_DIR");
    return bin ? bin : ".";
}

void Register(const std::string& library) {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not
    // later at the DllRegisterServer call.
    void* handle = dlopen((BinDir() + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    // The ASSERT macros return only from this helper, so a failure marks the test failed but SetUp
    // goes on.
    ASSERT_NE(handle, nullptr) << library;
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    ASSERT_TRUE(reg && SUCCEEDED(reg())) << library;
}

}  // namespace

void WindowsTest::SetUp() {
    // This must come first: dir is set here, and the icon folder and catalogue path below are
    // built from it.
    WizardTest::SetUp();
    Register("libtessity.so");
    iconDir = (dir / "icons").string();
    std::filesystem::create_directories(iconDir);
    ASSERT_EQ(
        std::system((BinDir() + "/marlop-pictures --product-icons " + iconDir + " 2>/dev/null").c_str()), 0);
    // Writes catalogue.txt before the service is created over that path, so the file exists even
    // when a test never calls SetCatalogue.
    SetCatalogue("");
    service = std::make_unique<makerservice::MakerService>(
        makerservice::Options{0, (dir / "catalogue.txt").string(), {}});
    service->SetLog(nullptr);
    // Bind comes before Start, and the port it returns is the one the proxy variable below names.
    int port = service->Bind();
    service->Start();
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    // These are cleared so that nothing left in the environment can exempt a host from the proxy
    // or set a different one.
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& box) {
        boxes.push_back(box);
        return forms::vbOK;
    });
}

void WindowsTest::TearDown() {
    // Forms are unloaded and their events drained while the hook still answers boxes; the hook is
    // cleared only afterwards.
    for (forms::Form* form : forms::LoadedForms()) form->Unload();
    forms::DoEvents();
    forms::SetMessageBoxHook(nullptr);
    // The service is null when SetUp stopped at a failed assertion before creating it.
    if (service) service->Stop();
    WizardTest::TearDown();
}

void WindowsTest::AddProduct(const std::string& code, const std::string& name, const std::string& version,
                             const std::string& icon) {
    // The file name comes from a hash of the code, so each code gets its own file in dir, and
    // adding the same code again reuses the same path.
    std::string file =
        (dir / ("product-" + std::to_string(std::hash<std::string>()(code)) + ".exe")).string();
    // With an empty version no file is written, yet the Versions value below still names the path,
    // which gives a product whose file is missing.
    if (!version.empty()) {
        platform::version::VersionInfo info;
        platform::version::ParseVersion(version, info.fileVersion);
        info.productVersion = info.fileVersion;
        verfixture::WriteFile(
            file, verfixture::MakeFile(verfixture::Format::Pe32, platform::version::BuildBlock(info)));
    }
    PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", code, file);
    PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Products", code, name);
    if (!icon.empty())
        PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Products\\Icons", code,
                  iconDir + "/" + icon + ".ico");
}

void WindowsTest::SetCatalogue(const std::string& text) {
    // The temporary stream truncates the old contents and flushes when the statement ends.
    std::ofstream(dir / "catalogue.txt", std::ios::trunc) << text;
}

rt::ObjPtr<frmMarlop> WindowsTest::OpenWizard() {
    auto wizard = rt::New<frmMarlop>();
    wizard->Show(forms::vbModeless);
    forms::DoEvents();
    return wizard;
}

void WindowsTest::SnapForm(forms::Form& form, const std::string& name) {
    forms::DoEvents();
    // The folder lies outside dir, so the pictures outlive TearDown's remove_all.
    auto folder = std::filesystem::path(BinDir()) / ".." / "tests" / "wizard-pictures";
    std::filesystem::create_directories(folder);
    ASSERT_NE(form.Window(), nullptr);
    form.Window()->grab().save(QString::fromStdString((folder / (name + ".png")).string()), "PNG");
}

std::vector<std::string> WindowsTest::Rows(forms::ListView& list) {
    std::vector<std::string> rows;
    int32_t columns = list.ColumnHeaders().Count();
    for (const rt::ObjPtr<forms::ListItem>& item : list.ListItems()) {
        std::string row = item->Text();
        // Sub-items 1 to columns-1 are appended, so an item "A" with sub-items "2.0" and "ok"
        // under three headers gives "A|2.0|ok".
        for (int32_t i = 1; i < columns; ++i) row += "|" + item->SubItems(i);
        rows.push_back(row);
    }
    return rows;
}

int WindowsTest::RowCount(forms::ListView& list) {
    // An unloaded list has no widget, which gives 0.
    const auto* view = list.Widget() ? forms::JoinedView(list) : nullptr;
    return view ? view->model()->rowCount() : 0;
}

int WindowsTest::ImageCount(forms::ImageList& list) {
    int count = 0;
    while (list.Image(count)) ++count;
    return count;
}

}  // namespace wizardtest
