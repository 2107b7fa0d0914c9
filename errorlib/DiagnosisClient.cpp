/*
 * Builds the post items of an error's diagnosis request, reads the service's answer into a
 * DiagnosisView, and keeps answer pages saved on disk. A DiagnosisClient owns one HTTPTransfer.
 * Start creates it with the error's first items, AddErrorItems and Prepare append more, and Fetch
 * sends it. Current gives the client lent to this thread by the innermost live Lend, else one
 * owned per thread. Saved pages live under DiagnosisFolder with an ID-derived name and are read
 * back as CR LF lines.
 */
#include "errorlib/DiagnosisClient.h"

#include "errorlib/Reporting.h"
#include "errorlib/modMain.h"
#include "http/HTTPTransfer.h"

#include <core/Encoding.h>
#include <core/WholeFile.h>
#include <rt/Convert.h>
#include <rt/Text.h>

using modMain::LS;

namespace {
// Only ASCII letters are changed. Other bytes, UTF-8 included, pass through untouched, whatever
// the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Bool(bool b) {
    return b ? "True" : "False";
}
}  // namespace

bool IsWebAddress(const std::string& URL) {
    std::string lower = Lower(URL.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string NotificationLink(const std::string& Base, const std::string& IncidentID,
                             const std::string& Email) {
    // Text is made valid UTF-8 first, then every byte outside the unreserved set is
    // percent-encoded.
    auto encode = [](const std::string& text) {
        return platform::PercentEncode(rt::SanitizeUtf8(text), platform::kUnreserved);
    };
    return Base + "?IncidentID=" + encode(IncidentID) + "&emailaddress=" + encode(Email);
}

std::string SavedPageText(const std::string& Answer) {
    return "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
           "base-uri 'none'\">\r\n" +
           Answer + "\r\n";
}

DiagnosisView ParseDiagnosisAnswer(const std::string& Page, const DiagnosisContext& Context,
                                   std::string Header) {
    DiagnosisView v;
    v.Header = std::move(Header);
    std::vector<std::string> Lines;
    modMain::Split(Page, "\r\n", Lines);
    size_t index = 0;
    bool repeat = false, fix = false, resolution = false;
    // Links fill in order. After the three slots are used, further links are dropped silently.
    auto addLink = [&](std::string caption, std::string target) {
        if (index >= v.Links.size()) return;
        v.Links[index] = {true, std::move(caption), std::move(target)};
        ++index;
    };
    for (const std::string& line : Lines) {
        std::string lower = Lower(line);
        // The whole lowered line must match, so leading spaces keep a marker from counting.
        if (lower == "<!-- start detail page -->") break;
        if (lower == "end error response -->") {
            v.EndSeen = true;
            continue;
        }
        // The line is split at its first colon, and the value keeps everything after it.
        // "IncidentID: 42" gives " 42". A line without a colon is named "unknown" and matches no
        // field.
        size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? "unknown" : Lower(line.substr(0, colon));
        std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
        if (name == "incidentid") {
            v.IncidentID = value;
        } else if (name == "repeatincident") {
            // Field values are compared case-sensitively, so "true" does not count.
            if (value == "True") {
                repeat = true;
                v.ReportedBefore = LS(158);
            }
        } else if (name == "articlefound") {
            // Anything but exactly "False" counts as found, including an empty value.
            if (value != "False") {
                addLink(LS(159), Context.SavedPagePath);
                // Field order matters: repeatincident must come before articlefound for LS(158) to
                // be chosen here.
                v.ReportedBefore = repeat ? LS(158) : LS(160);
            }
        } else if (name == "isfixavailable") {
            if (value == "True") fix = true;
        } else if (name == "fixurl") {
            // Only a web address may be opened as the fix.
            if (fix && IsWebAddress(value)) {
                v.ReportedBefore = LS(161);
                addLink(LS(163), value);
            }
        } else if (name == "isresolutionavailable") {
            if (value == "True") {
                if (!fix) v.ReportedBefore = LS(164);
                v.ResolutionAvailable = LS(165);
                resolution = true;
            }
        } else if (name == "action") {
            v.Action = value;
            v.HasAction = true;
            // Each Retry action line appends the text to the header again, and Action keeps only
            // the last value.
            if (value == "Retry" && Context.OfferRetry) v.Header += "\r\n\r\n" + LS(166);
        }
    }
    if (fix) {
        v.ResolutionAvailable = LS(167);
        v.FixRowVisible = false;
    } else if (resolution) {
        v.FixRowVisible = false;
    }
    // IncidentID is used as read so far, which may be "" when the answer had none.
    if (!fix && !resolution && !Context.NotificationURL.empty() && !Context.EmailAddress.empty())
        addLink(LS(168), NotificationLink(Context.NotificationURL, v.IncidentID, Context.EmailAddress));
    v.ActionHeaderVisible = v.Links[0].Visible;
    return v;
}

namespace {
// Per-thread, so lending on one thread never changes Current() on another.
thread_local DiagnosisClient* tLent = nullptr;
}

// The earlier pointer is kept so that nested Lends restore in reverse order of creation.
DiagnosisClient::Lend::Lend(DiagnosisClient& Client) : mEarlier(tLent) {
    tLent = &Client;
}

DiagnosisClient::Lend::~Lend() {
    tLent = mEarlier;
}

DiagnosisClient& DiagnosisClient::Current() {
    if (tLent) return *tLent;
    // Released when the thread ends, so a thread that reported keeps nothing; the window thread's stays to
    // the end of the process, as its windows do.
    static thread_local const struct Owned {
        // Created on this thread's first Current() call made without a lent client.
        DiagnosisClient* Client = new DiagnosisClient;
        ~Owned() {
            const orbalt::WindowsPart* Windows = orbalt::Windows();
            // The client is kept only when a windows part is installed and this is its window
            // thread.
            if (!Windows || !Windows->IsWindowThread()) delete Client;
        }
    } owned;
    return *owned.Client;
}

// Replaces any earlier transfer, so items from before are discarded.
void DiagnosisClient::Start(const ErrorReport& Report) {
    mTransfer = rt::New<HTTPTransfer>();
    auto items = mTransfer->PostItems();
    for (const std::string& item :
         {"ProjectName:" + Report.ProjectName, "ProjectVersion:" + Report.Version, "Module:" + Report.Module,
          "Routine:" + Report.Routine, "LineNumber:" + std::to_string(Report.LineNumber),
          "ErrorNumber:" + std::to_string(Report.ErrorNumber), "ErrorDescription:" + Report.Description,
          "Context:" + Report.Context})
        items->Add(rt::Variant(item));
}

void DiagnosisClient::Drop() {
    mTransfer = nullptr;
}

bool DiagnosisClient::HasRequest() const {
    return static_cast<bool>(mTransfer);
}

// Does nothing without a Start.
void DiagnosisClient::AddErrorItems(const ErrorReport& Report) {
    if (!mTransfer) return;
    auto items = mTransfer->PostItems();
    for (const std::string& item :
         {"DLLVersions:" + Report.DLLVersionsList, "OS_Name:" + Report.PlatformName,
          "OS_Version:" + std::to_string(Report.OsMajor) + "." + std::to_string(Report.OsMinor),
          "OS_Build:" + std::to_string(static_cast<int32_t>(Report.OsBuild)),
          "UserLoginName:" + modMain::GetWindowsUserName(), "XML:" + Report.ErrorText})
        items->Add(rt::Variant(item));
}

// Needs a transfer from Start: mTransfer is dereferenced without a check.
void DiagnosisClient::Prepare(bool IsRefresh) {
    modMain::ReadProxySettingsOnce();
    if (!mUserItemsAdded) {
        auto items = mTransfer->PostItems();
        for (const std::string& item :
             {"UserFullName:" + modMain::gFullName, "UserEmailAddress:" + modMain::gEmailAddress,
              "UserNotes:" + modMain::gNotes, "ProxyServer:" + modMain::gProxyServer,
              "ProxyPort:" + std::to_string(modMain::gProxyPort), "UseProxy:" + Bool(modMain::gUseProxy),
              "CustomProxySettings:" + Bool(modMain::gCustomSettings), "IsRefresh:" + Bool(IsRefresh)})
            items->Add(rt::Variant(item));
        mUserItemsAdded = true;
    }
    // The proxy, time-out and limit are applied on every call, so settings changed between
    // refreshes take effect.
    mTransfer->SetProxyServer(modMain::gProxyServer);
    mTransfer->SetProxyPort(modMain::gProxyPort);
    mTransfer->SetUseProxy(modMain::gUseProxy);
    mTransfer->SetCustomProxySettings(modMain::gCustomSettings);
    mTransfer->SetTimeOut(TimeOutSeconds);
    mTransfer->AnswerLimit = kServiceAnswerLimit;
}

std::string DiagnosisClient::Fetch(const std::string& URL) {
    return mTransfer->GetURLAsString(URL);
}

std::string DiagnosisClient::LastError() const {
    return mTransfer ? mTransfer->LastError : std::string();
}

std::vector<std::string> DiagnosisClient::Items() const {
    std::vector<std::string> out;
    if (!mTransfer) return out;
    auto items = mTransfer->PostItems();
    // The collection is 1-based, so i runs from 1 to Count.
    for (int32_t i = 1; i <= items->Count(); ++i) out.push_back(rt::CStr(items->Item(rt::Variant(i))));
    return out;
}

namespace orbalt {

// A CR, or CR LF, ends a line, while a lone LF stays inside it. For example, "a\rb\r\nc" gives
// "a\r\nb\r\nc\r\n", and "" gives "".
std::string SavedPageLines(const std::string& data) {
    std::string out;
    size_t start = 0;
    while (start < data.size()) {
        size_t at = data.find('\r', start);
        if (at == std::string::npos) at = data.size();
        out += data.substr(start, at - start) + "\r\n";
        start = at + 1;
        // The LF is skipped only when a CR was actually found.
        if (at < data.size() && start < data.size() && data[start] == '\n') ++start;
    }
    return out;
}

std::string DiagnosisFolder() {
    return platform::PrivateDataFolder({"kesmo", "orbalt"});
}

std::string SavedPagePath(const std::string& ID) {
    std::string folder = DiagnosisFolder();
    if (folder.empty()) return {};
    std::string name = ID;
    // For example, "a/b c" becomes "a_b_c". Dots, digits, letters, "_" and "-" are kept.
    for (char& c : name) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
        if (!keep) c = '_';
    }
    return folder + "/" + name + ".html";
}

// lines is left untouched when the file cannot be read.
bool ReadSavedPage(const std::string& path, std::string& lines) {
    std::string data;
    if (!platform::ReadWholeFile(path, data)) return false;
    lines = SavedPageLines(data);
    return true;
}

bool WriteSavedPage(const std::string& path, const std::string& text) {
    return platform::ReplaceFile(path, text);
}

}  // namespace orbalt
