// Class Error (ProgID orbalt.Error): one object reports one run-time error of a calling component.
#pragma once
#include <rt/Object.h>

#include <cstdint>
#include <string>

class Error : public rt::Object {
  public:
    Error();  // Class_Initialise: the user's key and saved details

    // Fields, in interface order; each has a get and a put for callers by name.
#define ORBALT_ERROR_FIELDS(X)                                                                              \
    X(std::string, RootKey, "")                                                                             \
    X(bool, Unattended, false)                                                                              \
    X(std::string, WebHelpURL, "") X(std::string, NotificationURL, "") X(std::string, ManufacturerName, "") \
        X(std::string, ProjectName, "") X(std::string, Component, "") X(std::string, Description, "")       \
            X(std::string, Version, "") X(std::string, Module, "") X(std::string, Routine, "")              \
                X(int32_t, LineNumber, 0) X(std::string, Location, "") X(std::string, Locals, "")           \
                    X(int32_t, ErrorNumber, 0) X(std::string, ErrorText, "") X(std::string, Diagnosis, "")  \
                        X(std::string, Action, "") X(std::string, Context, "") X(bool, NewDiagnosis, false) \
                            X(bool, IsRefresh, false)
#define ORBALT_DECLARE_FIELD(T, N, init) \
    T N = init;                          \
    T Get##N() const {                   \
        return N;                        \
    }                                    \
    void Let##N(const T& value) {        \
        N = value;                       \
    }
    ORBALT_ERROR_FIELDS(ORBALT_DECLARE_FIELD)
#undef ORBALT_DECLARE_FIELD

    // Reports the error; the answer for the caller is left in Action.
    void ErrorHandler(int32_t ErrorCode, const std::string& theProjectName, const std::string& theModule,
                      const std::string& theRoutine, const std::string& theDescription, int32_t theLineNumber,
                      const std::string& theContext, const std::string& theVersion);
    // ProjectName_Version_Module_Routine_LineNumber_ErrorNumber
    std::string ID() const;

    const rt::ClassInfo& GetClass() const override;
    void* FindInterface(REFIID riid) override;

    // The DLL versions list of the last report ("name=description;...").
    std::string DLLVersionsList;
};

namespace orbalt {
// A saved page's text as lines (ending at CR LF or a lone CR), each followed by CR LF.
std::string SavedPageLines(const std::string& data);
// Text made safe for XML: invalid UTF-8 and characters XML does not allow become U+FFFD.
std::string XmlSafe(const std::string& text);
// Text for an element value or (with quotes) an attribute.
std::string XmlEscape(const std::string& text, bool attribute = false);
// The folder of saved diagnosis pages ($XDG_DATA_HOME/kesmo/orbalt, else under the user's home), created
// for the user alone when missing; empty when it is not the user's own (another owner, a link, writable
// by others) or no home is known.
std::string DiagnosisFolder();
// The saved page of an error ID: the folder, "/", the ID with unsafe characters as "_", ".html"; empty
// without a folder.
std::string SavedPagePath(const std::string& ID);
// Replaces the file at `path` as a whole: written to a new file beside it, then renamed over it, so that
// nothing planted at the name is followed or written through. False when it cannot be done.
bool WriteSavedPage(const std::string& path, const std::string& text);
// Appends one report and CR LF to the log file with one locked write; false when it cannot be opened.
bool AppendToLog(const std::string& path, const std::string& report);
}  // namespace orbalt
