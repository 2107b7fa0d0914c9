// The library's start-up: the error trap and the web service address templates (one copy per thread),
// and two small services.
#pragma once
#include <olectl.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace modTessity {

// The maker's web server.
inline constexpr char kServer[] = "www.kesmo.example";

// "%1" product code, "%2" user id.
extern thread_local std::string DataURL;
// "%1" product code.
extern thread_local std::string ProductURL;
// "%0" user name, "%1" password.
extern thread_local std::string VersionURL;

// Installs the trap's exception filter and builds the three templates. Runs once per thread, before the
// thread's first object: see StartThread.
void Main();
// Runs Main unless it already ran on this thread.
void StartThread();

// The colour lightened by bands of its channels (the login dialog's background band).
int32_t SmoothColor(OLE_COLOR SourceColor);
// True when the name (wildcards allowed) finds something whose first match is not a folder.
bool FileExist(const std::string& Filename);
// The template with "%1" replaced by the percent-encoded product code and "%2" by the user id, in one
// pass, so that neither replacement reaches into the other's text.
std::string FillTemplate(const std::string& Template, const std::string& ProductCode, int32_t UserId);

std::string qltDumpMembers();

}  // namespace modTessity
