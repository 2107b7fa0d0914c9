// The diagnosis client: the request of one error (its post items), the answer's field block, what the
// window shows of it, and the saved page.
#pragma once
#include <windows.h>

#include "forms/Form.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Error;

// What an answer's field block says, as the window shows it.
struct DiagnosisView {
    std::string Header;
    std::string ReportedBefore = "No other users have as yet reported this specific error";
    std::string ResolutionAvailable = "No resolution information is available at this time";
    std::string FixAvailable = "No fix is available at this time";
    bool FixRowVisible = true;
    struct Link {
        bool Visible = false;
        std::string Caption;
        std::string Target;
    };
    std::array<Link, 3> Links;
    bool ActionHeaderVisible = false;
    std::string IncidentID;
    std::string Action;  // the last action field, "" when none
    bool HasAction = false;
    bool EndSeen = false;  // false: the answer is rejected
};

// Settings the parse needs besides the page.
struct DiagnosisContext {
    std::string SavedPagePath;
    std::string NotificationURL;
    std::string EmailAddress;
    bool OfferRetry = false;
};

// Reads the field block of an answer (lines cut at CR LF, up to the first empty line).
DiagnosisView ParseDiagnosisAnswer(const std::string& Page, const DiagnosisContext& Context,
                                   std::string Header);
// The notification address: incident id and e-mail address percent-encoded (UTF-8, RFC 3986).
std::string NotificationLink(const std::string& Base, const std::string& IncidentID,
                             const std::string& Email);
// A saved page: a header line that stops any script of the server's page, then the answer and CR LF.
std::string SavedPageText(const std::string& Answer);
// Whether a fix address may be opened: http:// or https:// only.
bool IsWebAddress(const std::string& URL);

class frmDiagnosis : public forms::Form {
  public:
    static frmDiagnosis& Instance();
    frmDiagnosis();

    std::string Action;
    std::string LastError;
    DiagnosisView View;

    // True when the answer (or the saved page) was accepted and the window filled.
    bool Diagnose(Error& TheError, const std::string& FileName);
    void ResetForNewError();

    // The request of the current error (the items of gTransfer).
    static void StartRequest(Error& TheError);
    static void DropRequest();
    static bool HasRequest();
    static void AddErrorItems(Error& TheError, const std::string& PlatformName, const OSVERSIONINFOA& Os);
    static const std::vector<std::string>& PostItems();

    forms::Image Image1{this, "Image1"};
    forms::Label lblHeader{this, "lblHeader"};
    forms::Label Label1{this, "Label1"};
    forms::Shape shpHistoryBullet{this, "shpHistoryBullet"};
    forms::Label lblReportedBefore{this, "lblReportedBefore"};
    forms::Shape shpResolutionBullet{this, "shpResolutionBullet"};
    forms::Label lblResolutionAvailable{this, "lblResolutionAvailable"};
    forms::Shape shpFixBullet{this, "shpFixBullet"};
    forms::Label lblFixAvailable{this, "lblFixAvailable"};
    forms::Label lblActionHeader{this, "lblActionHeader"};
    forms::ControlArray<forms::Label> lblAction{this, "lblAction", 3};
    forms::CommandButton cmdClose{this, "cmdClose"};

  protected:
    void Design() override;
    void Form_Load() override;

  private:
    void ApplyView();
    void cmdClose_Click();
    void lblAction_Click(int16_t Index);
    bool ItemsPosted = false;
};
