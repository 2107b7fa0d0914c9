// The diagnosis client: the request of one error (its post items), the service's answer read as a view,
// the saved page of an error, and the requests and retries of a diagnosis. No window: the diagnosis window
// shows the view it is given, and the dialog's windows around the requests are steps it is handed.
#pragma once
#include "errorlib/ErrorReport.h"

#include <rt/ObjPtr.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class HTTPTransfer;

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

// The request of the current error. One per thread: a new error with a service replaces the request, one
// without leaves an earlier error's request in place (its items are added to it).
class DiagnosisClient {
  public:
    static DiagnosisClient& Current();
    // While it lives, Current() on this thread is `Client`: the dialog shown for a report of another thread
    // uses the request that thread made.
    class Lend {
      public:
        explicit Lend(DiagnosisClient& Client);
        ~Lend();
        Lend(const Lend&) = delete;
        Lend& operator=(const Lend&) = delete;

      private:
        DiagnosisClient* mEarlier;
    };

    // A new request with the error's first eight items.
    void Start(const ErrorReport& Report);
    // No service for this error: an earlier error's request is dropped, never added to or posted.
    void Drop();
    bool HasRequest() const;
    // The items of the built report (DLL versions, platform, user, report text), when there is a request.
    void AddErrorItems(const ErrorReport& Report);
    // A new error's user items are posted again with its first request.
    void ResetForNewError() { mUserItemsAdded = false; }
    // Adds the user's and proxy items once per error and sets the transfer's proxy, time-out and limit.
    void Prepare(bool IsRefresh);
    // Asks the service; the page, or "" with LastError() saying why.
    std::string Fetch(const std::string& URL);
    std::string LastError() const;
    // Every item added so far, in order.
    std::vector<std::string> Items() const;

    // The diagnosis of a report: the service asked (`FileName` empty), or the saved page `FileName` read
    // (the report's Diagnosis, dated by the file). True when the answer was accepted; View is what it says.
    bool Diagnose(const ErrorReport& Report, const std::string& FileName);
    // What the last diagnosis read, and why its request failed ("" when it did not).
    DiagnosisView View;
    std::string Failure;
    // The action the service advised for this error ("" until one does).
    std::string Action;

    // Seconds the request may take, the whole answer included.
    int32_t TimeOutSeconds = 60;

  private:
    rt::ObjPtr<HTTPTransfer> mTransfer;
    bool mUserItemsAdded = false;
};

// The windows around a diagnosis the user asks for in the dialog.
class DiagnosisSteps {
  public:
    // The user's details before a new diagnosis; false when the user cancelled.
    virtual bool AskDetails() = 0;
    // The busy state for one request; false when the user left the wait before the request started.
    virtual bool BeginWait() = 0;
    // The request has returned (or failed).
    virtual void EndWait() = 0;
    // True when the dialog was closed during the wait; its close step has then run.
    virtual bool ClosedInWait() = 0;
    // Shows the accepted diagnosis until the user closes it.
    virtual void ShowDiagnosis(const DiagnosisView& View) = 0;
    // The dialog's close step.
    virtual void CloseDialog() = 0;
    // The connection error: true when the user asks again.
    virtual bool AskRetry() = 0;
    // The end of the busy state, when the dialog is still there.
    virtual void EndBusy() = 0;

  protected:
    ~DiagnosisSteps() = default;
};

namespace orbalt {
// The diagnosis of a report, as its NewDiagnosis and IsRefresh ask (else the saved page): with the user's
// steps, retried while the user asks and the answer, when it advises an action, left in Report.Action;
// without them (no one there) one request and nothing shown.
void Diagnose(ErrorReport& Report, DiagnosisSteps* Steps);

// A saved page's text as lines (ending at CR LF or a lone CR), each followed by CR LF.
std::string SavedPageLines(const std::string& data);
// The folder of saved diagnosis pages ($XDG_DATA_HOME/kesmo/orbalt, else under the user's home), created
// for the user alone when missing; empty when it is not the user's own (another owner, a link, writable
// by others) or no home is known.
std::string DiagnosisFolder();
// The saved page of an error ID: the folder, "/", the ID with unsafe characters as "_", ".html"; empty
// without a folder.
std::string SavedPagePath(const std::string& ID);
// Reads a saved page as lines; false when it cannot be opened.
bool ReadSavedPage(const std::string& path, std::string& lines);
// Replaces the saved page at `path` as a whole. False when it cannot be done.
bool WriteSavedPage(const std::string& path, const std::string& text);
}  // namespace orbalt
