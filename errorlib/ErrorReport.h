// One error's report as a plain value: what the caller gave, the settings of its component, the texts
// composed from them and the report text itself. Built without any window; the Error object, the windows
// and the diagnosis client each read the few fields they need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlt {
class Trap;
}

// The fields of a report, in the interface order of the Error class that carries them.
// clang-format off
#define ORBALT_ERROR_FIELDS(X)           \
    X(std::string, RootKey, "")          \
    X(bool, Unattended, false)           \
    X(std::string, WebHelpURL, "")       \
    X(std::string, NotificationURL, "")  \
    X(std::string, ManufacturerName, "") \
    X(std::string, ProjectName, "")      \
    X(std::string, Component, "")        \
    X(std::string, Description, "")      \
    X(std::string, Version, "")          \
    X(std::string, Module, "")           \
    X(std::string, Routine, "")          \
    X(int32_t, LineNumber, 0)            \
    X(std::string, Location, "")         \
    X(std::string, Locals, "")           \
    X(int32_t, ErrorNumber, 0)           \
    X(std::string, ErrorText, "")        \
    X(std::string, Diagnosis, "")        \
    X(std::string, Action, "")           \
    X(std::string, Context, "")          \
    X(bool, NewDiagnosis, false)         \
    X(bool, IsRefresh, false)
// clang-format on

// The panel under the error's details in the dialog: Diagnose? (yes/no), a page seen before, or the buttons.
enum class ErrorPanel { Default, YesNo, SeenBefore };

struct ErrorReport {
#define ORBALT_REPORT_FIELD(T, N, init) T N = init;
    ORBALT_ERROR_FIELDS(ORBALT_REPORT_FIELD)
#undef ORBALT_REPORT_FIELD

    // The DLL versions list of the report ("name=description;...").
    std::string DLLVersionsList;
    // The platform as the report names it.
    std::string PlatformName;
    uint32_t OsMajor = 0, OsMinor = 0, OsBuild = 0;
};

namespace orbalt {
// ProjectName_Version_Module_Routine_LineNumber_ErrorNumber
std::string ReportID(const ErrorReport& Report);
// The machine settings key of a component: its own key below the maker's when it exists, else the maker's.
std::string SettingsKey(const std::string& ProjectName);
// A machine setting of the report's component ("" when missing).
std::string Setting(const ErrorReport& Report, const char* Name);
// Builds the report text into ErrorText, with the DLL versions list and the platform fields, from the
// report's details and its component's settings. Its statements are those of the procedure that owns
// `qltTrap_`, which reports their failures.
void BuildReport(ErrorReport& Report, qlt::Trap& qltTrap_);

// Where a value goes in the report's XML. The report's layout inserts values as they are; here an element's
// text and an attribute's value are escaped, and the context is one CDATA section, so that every record
// parses. Invalid UTF-8 and characters XML cannot hold become U+FFFD in every place.
enum class XmlPlace { Text, Attribute, Cdata };

// Writes the report's text: markup as it is, values made safe for their place a slice at a time, so that a
// huge value is never copied whole on the way. Without an output it only counts what it would write.
class XmlWriter {
  public:
    explicit XmlWriter(std::string* Out = nullptr) : mOut(Out) {}
    void Markup(std::string_view Text);
    void Value(std::string_view Text, XmlPlace Place);
    size_t Size() const { return mSize; }

  private:
    void Put(std::string_view Text);
    std::string* mOut;
    size_t mSize = 0;
    int mBrackets = 0;  // "]" just written in a CDATA section (up to 2)
};

// The context as the report writes it: one CDATA section of its lines (cut at CR LF, empty ones kept, a last
// CR LF ending the last line), joined by CR LF and the 4 blanks of their indentation.
void WriteContext(XmlWriter& Writer, std::string_view Context);

// What is logged of an error when memory runs out while it is reported: a record of the same form with the
// error's number, source and line, its description cut to kSummaryDescription bytes ("..." after) and no
// context, appended to the component's log. Allocates little, and fails silently.
inline constexpr size_t kSummaryDescription = 1024;
struct ErrorSummary {
    int32_t ErrorNumber;
    std::string_view ProjectName, Version, Module, Routine;
    int32_t LineNumber;
    std::string_view Description;
};
void LogWhatFits(const ErrorSummary& Error) noexcept;

// What a label is given of a value: the value itself, or when longer than any window could show its first
// `Limit` bytes (cut before a UTF-8 sequence) and "...", so a huge text costs the window no more than a
// long one. The whole value stays in the report.
std::string ShownPart(const std::string& Value, size_t Limit = 1024);
}  // namespace orbalt
