// A scripted stand-in for the messaging component (ProgID "MAPI.Session"), for the report mail tests.
//
// Every call by name is appended as one line to the file $ORBALT_MAPI_RECORD: the member, then each
// argument given as " name=value" in the order the component declares them (CR and LF written as \r and
// \n). $ORBALT_MAPI_SCRIPT holds failures, separated by ';':
//   logon:PROFILE=NUMBER   a logon with that profilename ("-" for a logon without one) raises NUMBER
//   add=NUMBER             Messages.Add raises NUMBER
//   recipients=NUMBER      Recipients.Add raises NUMBER
// NUMBER is decimal or &H hexadecimal.
#include <com/ClassFactory.h>
#include <com/Registration.h>
#include <rt/Object.h>

#include <objbase.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// {4F1C2B3A-7E6D-4C5B-9A81-0D2E3F405162}
constexpr CLSID kClsid = {0x4F1C2B3A, 0x7E6D, 0x4C5B, {0x9A, 0x81, 0x0D, 0x2E, 0x3F, 0x40, 0x51, 0x62}};

// An unset variable gives an empty string, so with no ORBALT_MAPI_SCRIPT no item matches and
// nothing fails.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Arguments the caller left out are skipped, so a line lists only those given. For example, Send
// with no ShowDialog records just "Send", and a Name of "a", CR, LF, "b" is written as
// "Recipients.Add Name=a\r\nb", so each call stays on one line.
void Record(const std::string& member, const std::vector<std::pair<const char*, rt::Variant>>& args) {
    std::string line = member;
    for (const auto& [name, value] : args) {
        if (value.IsMissing()) continue;
        line += std::string(" ") + name + "=";
        for (char c : value.AsString()) line += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    }
    // The file is opened in append mode on every call, so lines from all objects and all runs pile
    // up in call order; nothing here empties it.
    std::ofstream(Env("ORBALT_MAPI_RECORD"), std::ios::app) << line << "\n";
}

// The number the script gives for `what`, 0 when none.
void FailIfScripted(const std::string& what) {
    // The trailing ';' terminates the last item so the loop reaches it. An empty item has no '='
    // and is skipped.
    std::string script = Env("ORBALT_MAPI_SCRIPT") + ";";
    for (size_t at = 0, end; (end = script.find(';', at)) != std::string::npos; at = end + 1) {
        std::string item = script.substr(at, end - at);
        // The last '=' splits key from number, so a profile name holding '=' stays whole in the
        // key.
        size_t eq = item.rfind('=');
        if (eq == std::string::npos || item.substr(0, eq) != what) continue;
        std::string n = item.substr(eq + 1);
        // A "&H" number is read as unsigned hex and then cast, so values past the int32_t range
        // wrap to negatives. For example, "&H1F4" gives 500. Text that is not a number makes stoi
        // or stoul throw instead of raising.
        int32_t number =
            n.rfind("&H", 0) == 0 ? static_cast<int32_t>(std::stoul(n.substr(2), nullptr, 16)) : std::stoi(n);
        // The first item whose key matches is the one raised.
        rt::Raise(number, "MAPI.Session", "Scripted failure of " + what);
    }
}

class Recipients final : public rt::Object {
  public:
    // The call is recorded before any scripted failure, so a failing call still leaves its line.
    void Add(rt::Variant Name) {
        Record("Recipients.Add", {{"Name", Name}});
        FailIfScripted("recipients");
    }
    const rt::ClassInfo& GetClass() const override {
        // The class description is built once, on the first call, as a function-local static, and
        // shared by every instance.
        static const rt::ClassInfo info("Recipients",
                                        {rt::method("Add", 1, &Recipients::Add, {rt::Opt("Name")})});
        return info;
    }
};

class Message final : public rt::Object {
  public:
    // Each read of Recipients makes a fresh object. These classes hold no state; the record file
    // is all they share.
    rt::ObjPtr<Recipients> GetRecipients() { return rt::New<Recipients>(); }
    void Send(rt::Variant ShowDialog) { Record("Send", {{"ShowDialog", ShowDialog}}); }
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("Message",
                                        {
                                            rt::propget("Recipients", 1, &Message::GetRecipients),
                                            rt::method("Send", 2, &Message::Send, {rt::Opt("ShowDialog")}),
                                        });
        return info;
    }
};

class Messages final : public rt::Object {
  public:
    rt::ObjPtr<Message> Add(rt::Variant Subject, rt::Variant Text) {
        Record("Messages.Add", {{"Subject", Subject}, {"Text", Text}});
        FailIfScripted("add");
        return rt::New<Message>();
    }
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info(
            "Messages", {rt::method("Add", 1, &Messages::Add, {rt::Opt("Subject"), rt::Opt("Text")})});
        return info;
    }
};

class Folder final : public rt::Object {
  public:
    rt::ObjPtr<Messages> GetMessages() { return rt::New<Messages>(); }
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("Folder", {rt::propget("Messages", 1, &Folder::GetMessages)});
        return info;
    }
};

class Session : public rt::Object {
  public:
    void Logon(rt::Variant ShowDialog, rt::Variant NewSession, rt::Variant parentwindow,
               rt::Variant profilename) {
        // A given parentwindow is recorded as "(window)", so the line does not depend on a handle
        // that changes from run to run.
        Record("Logon", {{"ShowDialog", ShowDialog},
                         {"NewSession", NewSession},
                         {"parentwindow", parentwindow.IsMissing() ? parentwindow : rt::Variant("(window)")},
                         {"profilename", profilename}});
        // A logon without a profile name is looked up under "logon:-", matching the script's "-"
        // form.
        FailIfScripted("logon:" + (profilename.IsMissing() ? std::string("-") : profilename.AsString()));
    }
    rt::ObjPtr<Folder> GetOutbox() { return rt::New<Folder>(); }
    void Logoff() { Record("Logoff", {}); }
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info(
            "Session", {
                           rt::method("Logon", 1, &Session::Logon,
                                      {rt::Opt("ShowDialog"), rt::Opt("NewSession"), rt::Opt("parentwindow"),
                                       rt::Opt("profilename")}),
                           rt::propget("Outbox", 2, &Session::GetOutbox),
                           rt::method("Logoff", 3, &Session::Logoff),
                       });
        return info;
    }
};

// This one factory object serves every Session made through DllGetClassObject.
platform::ClassFactory<Session> gFactory;

platform::ComClass ClassEntry() {
    platform::ComClass cls;
    cls.clsid = kClsid;
    cls.description = "Scripted messaging session for tests";
    // The address of a function in this module locates the module file, so registration names the
    // file holding this code.
    cls.modulePath = platform::ModulePathOf(reinterpret_cast<const void*>(&ClassEntry));
    cls.progId = "MAPI.Session";
    return cls;
}

}  // namespace

extern "C" {

// The out pointer is cleared before the class is checked, so on any failure the caller holds null.
// Only kClsid is served.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return platform::ServerCount::CanUnloadNow();
}

HRESULT DllRegisterServer() {
    // Registration and unregistration use the same entry, so both handle the same CLSID and
    // ProgID.
    return platform::RegisterComClass(ClassEntry());
}

HRESULT DllUnregisterServer() {
    return platform::UnregisterComClass(ClassEntry());
}
}
