// The diagnosis of one report: the request to the service or the saved page, read as a view. Its
// statements are numbered as the diagnosis window's, which did this once.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/modMain.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>
#include <rt/DateTime.h>

#include <core/WholeFile.h>

#include <cmath>
#include <ctime>

using modMain::LS;

namespace {
// The header of a new diagnosis names the maker the details were logged with; without a name the sentence
// ends at "logged" rather than at an empty name.
std::string NewDiagnosisHeader(const std::string& ManufacturerName) {
    std::string Text = LS(154);
    if (ManufacturerName.find_first_not_of(" \t") == std::string::npos)
        if (const size_t At = Text.find(" with %1%"); At != std::string::npos) Text.erase(At, 9);
    return modMain::ParseForParameters(Text, {rt::Variant(ManufacturerName)});
}
}  // namespace

bool DiagnosisClient::Diagnose(const ErrorReport& Report, const std::string& FileName) {
    std::string Page, Header, SavedPage;
    std::time_t Modified = 0;
    double Saved = 0;
    DiagnosisContext Context;
    QLT_TRAP(3615, "frmDiagnosis", "Diagnose", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3620, Failure = ""; View = DiagnosisView());
    QLT(3625, SavedPage = orbalt::SavedPagePath(orbalt::ReportID(Report)));
    QLT(
        3785, if (!FileName.empty()) {
            if (!platform::FileModified(FileName, Modified)) throw rt::Error(53, "File not found");
            Saved = rt::LocalTime(Modified);
            Header = modMain::ParseForParameters(LS(156), {rt::Variant::Date(Saved)});
            if (std::floor(rt::Date()) - std::floor(Saved) > 1) Header += LS(157);
            Page = Report.Diagnosis;
        });
    QLT(
        3800, if (FileName.empty()) {
            if (!HasRequest()) return false;
            Prepare(Report.IsRefresh);
        });
    QLT_SKIP(3805, if (FileName.empty()) Page = Fetch(Report.WebHelpURL));
    QLT(
        3810, if (FileName.empty() && !LastError().empty()) {
            Failure = LastError();
            return false;
        });
    QLT(3815, if (FileName.empty()) Header =
                  Report.IsRefresh ? LS(155) : NewDiagnosisHeader(Report.ManufacturerName));
    QLT(3820, Context.SavedPagePath = SavedPage; Context.NotificationURL = Report.NotificationURL;
        Context.EmailAddress = modMain::gEmailAddress;
        Context.OfferRetry = orbalt::Setting(Report, "OfferRetry") == "True");
    QLT(3825, View = ParseDiagnosisAnswer(Page, Context, Header));
    QLT(3830, if (View.HasAction) Action = View.Action);
    QLT(3840, if (!View.EndSeen) return false);
    QLT(
        4265, if (FileName.empty()) {
            if (!orbalt::WriteSavedPage(SavedPage, SavedPageText(Page)))
                throw rt::Error(75, "Path/File access error");
        });
    return true;
}
