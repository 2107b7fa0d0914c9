// The application object App: the running component's identity as the procedures read it. Each component
// (program or shared library) has its own: it defines it once with RT_DEFINE_APP in one of its sources.
#pragma once
#include <windef.h>

#include <cstdint>
#include <string>

namespace rt {

// What a component says about itself (its version resource's values).
struct AppInfo {
    const char* Title = "";
    int16_t Major = 0;
    int16_t Minor = 0;
    int16_t Revision = 0;
    const char* Comments = "";
    const char* LegalCopyright = "";
    const char* CompanyName = "";
    const char* FileDescription = "";
    const char* ProductName = "";
    // The program's name as its error sources carry it ("Marlop"); empty: the file's name.
    const char* EXEName = "";
};

class __attribute__((visibility("default"))) Application {
  public:
    // `anchor` is any address inside the component's own file: it tells which file that is.
    Application(const AppInfo& info, const void* anchor);

    const std::string& Title() const noexcept { return mTitle; }
    void SetTitle(std::string title) { mTitle = std::move(title); }  // App.Title may be assigned
    int16_t Major() const noexcept { return mInfo.Major; }
    int16_t Minor() const noexcept { return mInfo.Minor; }
    int16_t Revision() const noexcept { return mInfo.Revision; }
    // The texts given to RT_DEFINE_APP; one left out (or empty) is the string of that name in the version
    // block of the component's own file.
    const std::string& Comments() const noexcept { return mComments; }
    const std::string& LegalCopyright() const noexcept { return mLegalCopyright; }
    const std::string& CompanyName() const noexcept { return mCompanyName; }
    const std::string& FileDescription() const noexcept { return mFileDescription; }
    const std::string& ProductName() const noexcept { return mProductName; }
    // Folder of the component's file (the .so for a library), without a trailing "/".
    const std::string& Path() const noexcept { return mPath; }
    // The name given to RT_DEFINE_APP, else the component's file name without its extension.
    const std::string& EXEName() const noexcept { return mExeName; }
    // The component's module handle (GetModuleFileNameA accepts it).
    HINSTANCE hInstance() const noexcept { return mInstance; }

  private:
    AppInfo mInfo;
    std::string mTitle;
    std::string mComments, mLegalCopyright, mCompanyName, mFileDescription, mProductName;
    std::string mPath;
    std::string mExeName;
    HINSTANCE mInstance = nullptr;
};

// The running component's App. Hidden on purpose: every component binds to its own definition.
__attribute__((visibility("hidden"))) Application& App();

}  // namespace rt

// Defines rt::App() for this component, e.g.
//   RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10, .CompanyName = "...")
#define RT_DEFINE_APP(...)                                                                                   \
    __attribute__((visibility("hidden"))) ::rt::Application& ::rt::App() {                                   \
        static ::rt::Application app(::rt::AppInfo{__VA_ARGS__}, reinterpret_cast<const void*>(&::rt::App)); \
        return app;                                                                                          \
    }
