#include "http/HTTPTransfer.h"

#include "errortrap/Trap.h"

#undef QLT_LINE_BASE
#define QLT_LINE_BASE HTTP_LINE_BASE

namespace {

// Closes the fetch's session however the fetch ends, a failure that gave up included.
class SessionCloser {
  public:
    explicit SessionCloser(Transfer* engine) : mEngine(engine) {}
    ~SessionCloser() {
        try {
            if (mEngine) mEngine->TerminateSession();
        } catch (...) {
        }
    }
    SessionCloser(const SessionCloser&) = delete;
    SessionCloser& operator=(const SessionCloser&) = delete;

  private:
    Transfer* mEngine;
};

}  // namespace

void HTTPTransfer::SetProxyPort(int32_t RHS) {
    QLT_TRAP(QLT_L(0), "HTTPTransfer", "ProxyPort", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(QLT_L(5), mProxyPort = RHS);
    QLT(QLT_L(10), t->ProxyPort = RHS);
}

int32_t HTTPTransfer::ProxyPort() const {
    int32_t Result = 0;
    QLT_TRAP(QLT_L(25), "HTTPTransfer", "ProxyPort", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(30), Result = mProxyPort);
    return Result;
}

void HTTPTransfer::SetProxyServer(const std::string& RHS) {
    QLT_TRAP(QLT_L(45), "HTTPTransfer", "ProxyServer", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(QLT_L(50), mProxyServer = RHS);
    QLT(QLT_L(55), t->ProxyServer = RHS);
}

std::string HTTPTransfer::ProxyServer() const {
    std::string Result;
    QLT_TRAP(QLT_L(70), "HTTPTransfer", "ProxyServer", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(75), Result = mProxyServer);
    return Result;
}

void HTTPTransfer::SetUseProxy(bool RHS) {
    QLT_TRAP(QLT_L(90), "HTTPTransfer", "UseProxy", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(QLT_L(95), mUseProxy = RHS);
    QLT(QLT_L(100), t->UseProxy = RHS);
}

bool HTTPTransfer::UseProxy() const {
    bool Result = false;
    QLT_TRAP(QLT_L(115), "HTTPTransfer", "UseProxy", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(120), Result = mUseProxy);
    return Result;
}

void HTTPTransfer::SetCustomProxySettings(bool RHS) {
    QLT_TRAP(QLT_L(135), "HTTPTransfer", "CustomProxySettings", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(QLT_L(140), mCustomProxySettings = RHS);
    QLT(QLT_L(145), t->CustomProxySettings = RHS);
}

bool HTTPTransfer::CustomProxySettings() const {
    bool Result = false;
    QLT_TRAP(QLT_L(160), "HTTPTransfer", "CustomProxySettings", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(165), Result = mCustomProxySettings);
    return Result;
}

void HTTPTransfer::SetTimeOut(int32_t RHS) {
    QLT_TRAP(QLT_L(180), "HTTPTransfer", "TimeOut", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(QLT_L(185), mTimeOut = RHS);
    // Applied to the next session, so a silent server cannot hold the caller's window for ever.
    QLT(QLT_L(190), t->TimeOut = RHS);
}

int32_t HTTPTransfer::TimeOut() const {
    int32_t Result = 0;
    QLT_TRAP(QLT_L(205), "HTTPTransfer", "TimeOut", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(210), Result = mTimeOut);
    return Result;
}

rt::Variant HTTPTransfer::GetURLAsBytes(const std::string& URL) {
    rt::Variant Result;
    const SessionCloser closer(t.Get());
    QLT_TRAP(QLT_L(225), "HTTPTransfer", "GetURLAsBytes", QLT_NONE, qltDumpMembers(),
             ::qlt::List({::qlt::Param("URL", BlankPassword(URL))}));
    QLT(QLT_L(230), OpenSession(); t->AnswerLimit = AnswerLimit);
    QLT(
        QLT_L(235), if (!t->GetURL(URL, 1, "2*")) LastError = FailureText(); else {
            LastError.clear();
            Result = std::move(t->Buffer);  // a copy would double the body in memory
        });
    QLT(QLT_L(240), CloseSession());
    return Result;
}

std::string HTTPTransfer::GetURLAsString(const std::string& URL) {
    std::string Result;
    const SessionCloser closer(t.Get());
    QLT_TRAP(QLT_L(255), "HTTPTransfer", "GetURLAsString", QLT_NONE, qltDumpMembers(),
             ::qlt::List({::qlt::Param("URL", BlankPassword(URL))}));
    QLT(QLT_L(260), OpenSession());
    QLT(QLT_L(265), t->RequestMethod = t->PostItems->Count() > 0 ? 2 : 1; t->AnswerLimit = AnswerLimit);
    QLT(
        QLT_L(270), if (!t->GetURL(URL, 0, "2*")) LastError = FailureText(); else {
            LastError.clear();
            Result = std::move(t->Buffer).AsString();  // a copy would double the body in memory
        });
    QLT(QLT_L(275), CloseSession());
    return Result;
}

bool HTTPTransfer::GetURLAsFile(const std::string& URL, bool BinaryFile, const std::string& LocalFileName) {
    bool Result = false;
    const SessionCloser closer(t.Get());
    QLT_TRAP(QLT_L(290), "HTTPTransfer", "GetURLAsFile", QLT_NONE, qltDumpMembers(),
             ::qlt::List({::qlt::Param("URL", BlankPassword(URL)), ::qlt::Param("BinaryFile", BinaryFile),
                          ::qlt::Param("LocalFileName", LocalFileName)}));
    QLT(QLT_L(295), OpenSession());
    QLT(QLT_L(300), t->RequestMethod = t->PostItems->Count() > 0 ? 2 : 1);
    QLT(
        QLT_L(305), if (!t->GetURLToFile(URL, LocalFileName, "2*")) LastError = FailureText(); else {
            LastError.clear();
            Result = true;
        });
    QLT(QLT_L(310), CloseSession());
    return Result;
}

rt::ObjPtr<rt::Collection> HTTPTransfer::PostItems() {
    rt::ObjPtr<rt::Collection> Result;
    QLT_TRAP(QLT_L(325), "HTTPTransfer", "PostItems", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(330), Result = t->PostItems);
    return Result;
}

void HTTPTransfer::Reset() {
    QLT_TRAP(QLT_L(345), "HTTPTransfer", "Reset", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(350), t->Reset());
}

HTTPTransfer::HTTPTransfer() {
    QLT_TRAP(QLT_L(365), "HTTPTransfer", "Class_Initialise", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(370), t = rt::New<Transfer>());
}

HTTPTransfer::~HTTPTransfer() {
    // A destructor cannot raise: a failure has been reported by the time it arrives here.
    try {
        QLT_TRAP(QLT_L(385), "HTTPTransfer", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
        QLT(QLT_L(390), t = nullptr);
    } catch (...) {
    }
}

void HTTPTransfer::OpenSession() {
    QLT_TRAP(QLT_L(405), "HTTPTransfer", "OpenSession", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(410), t->InitialiseSession());
}

void HTTPTransfer::CloseSession() {
    QLT_TRAP(QLT_L(425), "HTTPTransfer", "CloseSession", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(430), t->TerminateSession());
}

std::string HTTPTransfer::FailureText() const {
    if (t->StatusCode == -1) return t->StatusText;
    return std::to_string(t->StatusCode) + " " + t->StatusText;
}

std::string HTTPTransfer::qltDumpMembers() const {
    QLT_NOTRAP(QLT_L(445), "HTTPTransfer", "qltDumpMembers");
    // The password is left out so that it never reaches an error report.
    return QLT_MEMBERS(t, UserName, mTimeOut, mCustomProxySettings, mUseProxy, mProxyServer, mProxyPort,
                       LastError);
}

const rt::ClassInfo& HTTPTransfer::GetClass() const {
    static const rt::ClassInfo info(
        "HTTPTransfer",
        {
            rt::propget("UserName", 1, &HTTPTransfer::getUserName),
            rt::propput("UserName", 1, &HTTPTransfer::letUserName, {"RHS"}),
            rt::propget("Password", 2, &HTTPTransfer::getPassword),
            rt::propput("Password", 2, &HTTPTransfer::letPassword, {"RHS"}),
            rt::propget("LastError", 3, &HTTPTransfer::getLastError),
            rt::propput("LastError", 3, &HTTPTransfer::letLastError, {"RHS"}),
            rt::propput("ProxyPort", 4, &HTTPTransfer::SetProxyPort, {"RHS"}),
            rt::propget("ProxyPort", 4, &HTTPTransfer::ProxyPort),
            rt::propput("ProxyServer", 5, &HTTPTransfer::SetProxyServer, {"RHS"}),
            rt::propget("ProxyServer", 5, &HTTPTransfer::ProxyServer),
            rt::propput("UseProxy", 6, &HTTPTransfer::SetUseProxy, {"RHS"}),
            rt::propget("UseProxy", 6, &HTTPTransfer::UseProxy),
            rt::propput("CustomProxySettings", 7, &HTTPTransfer::SetCustomProxySettings, {"RHS"}),
            rt::propget("CustomProxySettings", 7, &HTTPTransfer::CustomProxySettings),
            rt::propput("TimeOut", 8, &HTTPTransfer::SetTimeOut, {"RHS"}),
            rt::propget("TimeOut", 8, &HTTPTransfer::TimeOut),
            rt::method("GetURLAsBytes", 9, &HTTPTransfer::GetURLAsBytes, {"URL"}),
            rt::method("GetURLAsString", 10, &HTTPTransfer::GetURLAsString, {"URL"}),
            rt::method("GetURLAsFile", 11, &HTTPTransfer::GetURLAsFile,
                       {"URL", "BinaryFile", "LocalFileName"}),
            rt::propget("PostItems", 12, &HTTPTransfer::PostItems),
            rt::method("Reset", 13, &HTTPTransfer::Reset),
        });
    return info;
}
