#include "errorlib/Error.h"

#include "errorlib/DiagnosisClient.h"
#include "errorlib/ErrorIds.h"
#include "errorlib/Registry.h"
#include "errorlib/Reporting.h"
#include "errorlib/modMain.h"
#include "errorlib/modStartup.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>
#include <rt/DateTime.h>

#include <windows.h>
#include <winuser_forms.h>

#include <core/WholeFile.h>

#include <memory>
#include <new>
#include <string_view>
#include <vector>

using modMain::gRegistry;
using modMain::LS;

namespace {
// The error's short form, from the caller's arguments or a report.
orbalt::ErrorSummary SummaryOf(const ErrorReport& R) {
    return {R.ErrorNumber, R.ProjectName, R.Version, R.Module, R.Routine, R.LineNumber, R.Description};
}

// Runs a step that copies the error's whole text. When memory runs out there, the log gets what fits of
// the error before the failure goes on to the statement's trap.
template <class Step>
void Whole(const orbalt::ErrorSummary& Error, Step step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        orbalt::LogWhatFits(Error);
        throw;
    }
}

// An error raised while another is being reported (a timer, a handler, events processed during the report)
// is written to the log after the first, so it is not lost; its caller still gets the nested call's empty
// answer. A failure here was shown at its statement and leaves the report on screen going on.
void LogNested(ErrorReport Nested, qlt::Trap& qltTrap_) {
    if (Nested.ErrorNumber == 65535) return;
    try {
        Nested.RootKey = orbalt::SettingsKey(Nested.ProjectName);
        const std::string LogFile = orbalt::Setting(Nested, "LogFile");
        if (LogFile.empty()) return;
        orbalt::BuildReport(Nested, qltTrap_);
        if (platform::AppendRecord(LogFile, {Nested.ErrorText, "\r\n"}) != platform::AppendResult::Written)
            modStartup::Tell(modMain::ParseForParameters(LS(145), {rt::Variant(LogFile)}), LS(146),
                             MB_OK | MB_ICONEXCLAMATION);
    } catch (const std::bad_alloc&) {
        orbalt::LogWhatFits(SummaryOf(Nested));
    } catch (...) {
    }
}

ErrorReport Arguments(int32_t ErrorCode, const std::string& theProjectName, const std::string& theModule,
                      const std::string& theRoutine, const std::string& theDescription, int32_t theLineNumber,
                      const std::string& theContext, const std::string& theVersion) {
    ErrorReport Report;
    Report.ErrorNumber = ErrorCode;
    Report.ProjectName = theProjectName;
    Report.Module = theModule;
    Report.Routine = theRoutine;
    Report.Description = theDescription;
    Report.LineNumber = theLineNumber;
    Report.Context = theContext;
    Report.Version = theVersion;
    return Report;
}
}  // namespace

void Error::ErrorHandler(int32_t ErrorCode, const std::string& theProjectName, const std::string& theModule,
                         const std::string& theRoutine, const std::string& theDescription,
                         int32_t theLineNumber, const std::string& theContext,
                         const std::string& theVersion) {
    DiagnosisClient& Client = DiagnosisClient::Current();
    std::string SavedPage;
    bool Opened = false;
    ErrorPanel Panel = ErrorPanel::Default;
    modStartup::UnattendedStretch Quiet;
    orbalt::Reporting Turn;
    QLT_TRAP(10, "Error", "ErrorHandler", QLT_NONE, QLT_NONE, QLT_NONE);
    // Only a report in progress on this thread makes an error nested; one of another thread is no reason to
    // give this error the empty answer.
    QLT(
        15, if (Turn.Nested()) {
            LogNested(Arguments(ErrorCode, theProjectName, theModule, theRoutine, theDescription,
                                theLineNumber, theContext, theVersion),
                      qltTrap_);
            return;
        });
    QLT(20, ErrorNumber = ErrorCode);
    const orbalt::ErrorSummary Given{ErrorCode,  theProjectName, theVersion,    theModule,
                                     theRoutine, theLineNumber,  theDescription};
    QLT(25, Whole(Given, [&] { Description = theDescription; }));
    QLT(30, ProjectName = theProjectName);
    QLT(35, Module = theModule);
    QLT(40, Routine = theRoutine);
    QLT(45, LineNumber = theLineNumber);
    QLT(50, Whole(Given, [&] { Context = theContext; }));
    QLT(55, Version = theVersion);
    QLT(60, Component = ProjectName + ", " + LS(141) + " " + Version);
    QLT(65, Location = LS(144) + " '" + Module + "', " + LS(142) + " '" + Routine + "', " + LS(143) + " " +
                       std::to_string(LineNumber));
    QLT(70, Whole(Given, [&] { Locals = Context; }));
    // The user's notes belong to one error: whatever road this error's request takes, none travel on.
    QLT(80, ErrorText = ""; modMain::gNotes.clear());
    QLT(
        85, if (ErrorCode == 65535) {
            Action = "Cancel";
            return;
        });
    // A new error starts without an earlier error's advice or request.
    QLT(90, Client.Action.clear());
    QLT(95, Client.ResetForNewError());
    QLT(100, RootKey = orbalt::SettingsKey(ProjectName));
    QLT(105, WebHelpURL = orbalt::Setting(*this, "WebHelpURL"));
    QLT(110, NotificationURL = orbalt::Setting(*this, "NotificationURL"));
    QLT(115, ManufacturerName = orbalt::Setting(*this, "ManufacturerName"));
    QLT(120, Unattended = orbalt::Setting(*this, "Unattended") == "True"; Quiet.Begin(Unattended));
    QLT(
        125,
        if (!WebHelpURL.empty()) {
            Client.Start(*this);
            SavedPage = orbalt::SavedPagePath(ID());
            Diagnosis.clear();
            Opened = orbalt::ReadSavedPage(SavedPage, Diagnosis);
            IsRefresh = Opened;
            Panel = Opened ? ErrorPanel::SeenBefore : ErrorPanel::YesNo;
        } else {
            Client.Drop();
            Panel = ErrorPanel::Default;
        });
    orbalt::BuildReport(*this, qltTrap_);
    Deliver(qltTrap_, Panel);
}

void orbalt::BuildReport(ErrorReport& R, qlt::Trap& qltTrap_) {
    std::string Report, Setting, Entry, UserName;
    XmlWriter Writer(&Report);
    int32_t Level = 0;
    OSVERSIONINFOA Os{};
    auto Line = [&](std::string_view text) {
        Report.append(static_cast<size_t>(Level), ' ');
        Writer.Markup(text);
        Report += "\r\n";
    };
    auto Element = [&](std::string_view name, std::string_view value) {
        Report.append(static_cast<size_t>(Level), ' ');
        Writer.Markup(std::string("<").append(name) + ">");
        Writer.Value(value, XmlPlace::Text);
        Writer.Markup(std::string("</").append(name) + ">\r\n");
    };
    // The report, written once into room for all of it: the values of the caller as they come out, and
    // a margin for the settings' and the platform's.
    QLT(310, Whole(SummaryOf(R),
                   [&] {
                       XmlWriter Count;
                       for (const std::string* value :
                            {&R.ProjectName, &R.Version, &R.Module, &R.Routine, &R.Description})
                           Count.Value(*value, XmlPlace::Text);
                       WriteContext(Count, R.Context);
                       Report.reserve(Count.Size() + 16384);
                   });
        Level = 0; Line("<ErrorDetail>"); Level = 2);
    QLT(315, Element("DateTime", rt::CStr(rt::Variant::Date(rt::Now()))));
    QLT(320, Line("<Component>"); Level = 4);
    QLT(325, Element("ProjectName", R.ProjectName));
    QLT(330, Element("Version", R.Version));
    QLT(335, Level = 2; Line("</Component>"));
    QLT(340, Element("Module", R.Module));
    QLT(345, Element("Routine", R.Routine));
    QLT(350, Element("LineNumber", std::to_string(R.LineNumber)));
    QLT(355, Line("<Error>"); Level = 4);
    QLT(360, Element("Number", std::to_string(R.ErrorNumber)));
    QLT(365, Element("Description", R.Description));
    QLT(370, Level = 2; Line("</Error>"));
    QLT(375, Line("<Context>"); Level = 4);
    // The context's lines are one CDATA section on a line of its own (none for an empty context).
    QLT(380, if (!R.Context.empty()) Report.append(static_cast<size_t>(Level), ' '));
    QLT(
        385, if (!R.Context.empty()) {
            WriteContext(Writer, R.Context);
            Report += "\r\n";
        });
    QLT(390, Level = 2; Line("</Context>"));
    QLT(395, R.DLLVersionsList = "");
    QLT(400, Setting = orbalt::Setting(R, "DLLVersions"));
    QLT(
        405, if (!Setting.empty()) {
            Line("<DLLVersions>");
            Level = 4;
            std::vector<std::string> Entries;
            modMain::Split(Setting, ",", Entries);
            for (size_t i = 0; i < Entries.size() && i < 99; ++i) {
                Entry = Entries[i];
                std::string Listed = Entry;
                std::string Info = rt::CStr(modMain::FileInfo(Entry, "."));
                Report.append(static_cast<size_t>(Level), ' ');
                Writer.Markup("<File Name=\"");
                Writer.Value(Listed, XmlPlace::Attribute);
                Writer.Markup("\">");
                Writer.Value(Info, XmlPlace::Text);
                Writer.Markup("</File>\r\n");
                if (!R.DLLVersionsList.empty()) R.DLLVersionsList += ";";
                R.DLLVersionsList += Entry + "=" + Info;
            }
            Level = 2;
            Line("</DLLVersions>");
        });
    QLT(600, Os.dwOSVersionInfoSize = 148; GetVersionExA(&Os); R.OsMajor = Os.dwMajorVersion;
        R.OsMinor = Os.dwMinorVersion; R.OsBuild = Os.dwBuildNumber);
    QLT(605, R.PlatformName = Os.dwPlatformId == 0   ? "Win32s"
                              : Os.dwPlatformId == 1 ? "Windows 95 / 98"
                              : Os.dwPlatformId == 2 ? "Windows NT"
                                                     : "");
    QLT(610, UserName = modMain::GetWindowsUserName());
    QLT(615, Line("<Platform>"); Level = 4);
    QLT(620, Element("Name", R.PlatformName));
    QLT(625, Element("Version", std::to_string(Os.dwMajorVersion) + "." + std::to_string(Os.dwMinorVersion)));
    QLT(630, Element("Build", std::to_string(static_cast<int32_t>(Os.dwBuildNumber))));
    QLT(635, Element("UserLoginName", UserName));
    QLT(640, Level = 2; Line("</Platform>"));
    QLT(645, Report += "</ErrorDetail>"; R.ErrorText = std::move(Report));
}

void Error::Deliver(qlt::Trap& qltTrap_, ErrorPanel Panel) {
    DiagnosisClient& Client = DiagnosisClient::Current();
    std::string LogFile;
    std::unique_ptr<orbalt::ReportWindows> Windows;
    // The diagnosis items of this error.
    QLT(650, Client.AddErrorItems(*this));
    // The log file.
    QLT(700, LogFile = orbalt::Setting(*this, "LogFile"));
    QLT(
        705, if (!LogFile.empty()) {
            platform::AppendResult Written = platform::AppendRecord(LogFile, {ErrorText, "\r\n"});
            if (Written == platform::AppendResult::WriteFailed) throw rt::Error(57, "Device I/O error");
            if (Written == platform::AppendResult::NotOpened)
                modStartup::Tell(modMain::ParseForParameters(LS(145), {rt::Variant(LogFile)}), LS(146),
                                 MB_OK | MB_ICONEXCLAMATION);
        });
    // Without the windows library nobody can be asked: the report takes the road of an unattended one.
    QLT(
        810,
        if (Unattended || !orbalt::Windows()) {
            if (Client.HasRequest()) {
                NewDiagnosis = true;
                orbalt::Diagnose(*this, nullptr);
            }
            Action = "Cancel";
        } else {
            Windows = orbalt::Windows()->Open();
            Windows->Converse(*this, *this, Panel, Client);
        });
    // An unattended report made no window, and the window thread's are not its own.
    QLT(910, if (Windows) Windows->Unload());
}

Error::Error() {
    QLT_TRAP(955, "Error", "Class_Initialise", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(960, modStartup::EnsureStarted());
    QLT(965, gRegistry().CreateNewKey(HKEY_CURRENT_USER, "Software\\Kesmo Software"));
    QLT(970, gRegistry().CreateNewKey(HKEY_CURRENT_USER, modMain::kUserKey));
    QLT(975, modMain::gFullName = gRegistry().GetKeyValue(HKEY_CURRENT_USER, modMain::kUserKey, "FullName"));
    QLT(980, modMain::gEmailAddress =
                 gRegistry().GetKeyValue(HKEY_CURRENT_USER, modMain::kUserKey, "EmailAddress"));
}

std::string Error::ID() const {
    QLT_TRAP(995, "Error", "ID", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1000, return orbalt::ReportID(*this));
    return {};
}

void* Error::FindInterface(REFIID riid) {
    if (riid == orbalt::IID__Error) return static_cast<IDispatch*>(this);
    return nullptr;
}

#define ORBALT_FIELD_ENTRIES(T, N, init)              \
    rt::propget(#N, orbalt::disp##N, &Error::Get##N), \
        rt::propput(#N, orbalt::disp##N, &Error::Let##N, {"Value"}),

const rt::ClassInfo& Error::GetClass() const {
    static const rt::ClassInfo info(
        "Error", {ORBALT_ERROR_FIELDS(ORBALT_FIELD_ENTRIES)
                      rt::method("ErrorHandler", orbalt::dispErrorHandler, &Error::ErrorHandler,
                                 {"ErrorCode", "theProjectName", "theModule", "theRoutine", "theDescription",
                                  "theLineNumber", "theContext", "theVersion"}),
                  rt::propget("ID", orbalt::dispID, &Error::ID)});
    return info;
}
