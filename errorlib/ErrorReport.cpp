/*
 * Turns one report's values into its settings lookups and its XML text. ReportID names a report,
 * SettingsKey picks the machine key its settings come from, and Setting reads them. XmlWriter's
 * Markup passes text through, while Value cleans and escapes it a 64 KiB slice at a time. Both go
 * through Put, which counts every byte and appends only when there is an output, so a writer
 * without one can measure a report before room is reserved. WriteContext, LogWhatFits and
 * ShownPart build on the same writer or the same UTF-8-aware cutting.
 */
#include "errorlib/ErrorReport.h"

#include "errorlib/Registry.h"
#include "errorlib/modMain.h"

#include <core/Encoding.h>
#include <core/WholeFile.h>
#include <rt/Convert.h>
#include <rt/DateTime.h>
#include <rt/Text.h>

#include <windows.h>

#include <algorithm>

namespace orbalt {

namespace {
const char* const kMachineKey = "Software\\Kesmo Software\\ErrorHandling";
}

std::string ReportID(const ErrorReport& Report) {
    return Report.ProjectName + "_" + Report.Version + "_" + Report.Module + "_" + Report.Routine + "_" +
           std::to_string(Report.LineNumber) + "_" + std::to_string(Report.ErrorNumber);
}

std::string SettingsKey(const std::string& ProjectName) {
    const std::string Own = std::string(kMachineKey) + "\\" + ProjectName;
    // A component without a key of its own reads the maker's shared settings.
    return modMain::gRegistry().DoesKeyExist(HKEY_LOCAL_MACHINE, Own) ? Own : std::string(kMachineKey);
}

std::string Setting(const ErrorReport& Report, const char* Name) {
    return modMain::gRegistry().GetKeyValue(HKEY_LOCAL_MACHINE, Report.RootKey, Name);
}

namespace {

// Where a value may be cut without changing how its UTF-8 reads: at a byte that starts a character, or
// after three continuation bytes (no sequence has more, so the next byte stands alone either way).
size_t CharacterStart(std::string_view Text, size_t At) {
    // Back runs from 0 to 3 and stops before index 0. Example: for the bytes 61 C3 A9 with At 2,
    // byte 2 is a continuation and byte 1 starts the character, so 1 is returned.
    for (size_t Back = 0; Back < 4 && At - Back > 0; ++Back)
        if ((static_cast<unsigned char>(Text[At - Back]) & 0xC0) != 0x80) return At - Back;
    return At;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void XmlWriter::Put(std::string_view Text) {
    mSize += Text.size();
    if (mOut) mOut->append(Text);
}

void XmlWriter::Markup(std::string_view Text) {
    // Any markup ends a run of "]" in a section, so brackets written before a line join never pair
    // with a later ">".
    mBrackets = 0;
    Put(Text);
}

void XmlWriter::Value(std::string_view Text, XmlPlace Place) {
    constexpr size_t kSlice = 64 * 1024;
    for (size_t At = 0; At < Text.size();) {
        size_t End = std::min(Text.size(), At + kSlice);
        // Ending the slice at a character start keeps SanitizeUtf8 from turning a sequence split
        // between two slices into U+FFFD.
        if (End < Text.size()) End = CharacterStart(Text, End);
        const std::string Clean = rt::SanitizeUtf8(Text.substr(At, End - At));
        At = End;
        size_t Plain = 0;  // where the bytes not yet written begin
        for (size_t i = 0; i < Clean.size(); ++i) {
            const auto c = static_cast<unsigned char>(Clean[i]);
            std::string_view Instead;
            size_t Length = 1;
            // XML holds no controls but tab, LF and CR, and neither U+FFFE nor U+FFFF.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
                (c == 0xEF && i + 2 < Clean.size() && static_cast<unsigned char>(Clean[i + 1]) == 0xBF &&
                 (static_cast<unsigned char>(Clean[i + 2]) & 0xFE) == 0xBE)) {
                Instead = kReplacement;
                // U+FFFE and U+FFFF are the bytes EF BF BE and EF BF BF, so all three bytes become
                // one U+FFFD; a control is a single byte.
                Length = c == 0xEF ? 3 : 1;
            } else if (Place == XmlPlace::Cdata) {
                // A "]]>" inside would end the section: it is split across two.
                if (c == '>' && mBrackets == 2) Instead = "]]><![CDATA[>";
                // The count stops at 2, so in "]]]>" only the last two brackets pair with ">". For
                // "]]>", the "]]" goes out plain and the ">" becomes "]]><![CDATA[>", which closes
                // the section after the brackets and reopens it before the ">".
                mBrackets = c == ']' ? std::min(mBrackets + 1, 2) : 0;
                if (Instead.empty()) continue;
            } else if (c == '&') {
                Instead = "&amp;";
            } else if (c == '<') {
                Instead = "&lt;";
            } else if (c == '>') {
                Instead = "&gt;";
            } else if (c == '"' && Place == XmlPlace::Attribute) {
                Instead = "&quot;";
            } else {
                continue;
            }
            // A replacement is not a bracket, so the count starts over.
            if (Place == XmlPlace::Cdata && Instead == kReplacement) mBrackets = 0;
            // The pending plain bytes go out before their replacement, and Plain then moves past
            // every byte replaced.
            Put(std::string_view(Clean).substr(Plain, i - Plain));
            Put(Instead);
            i += Length - 1;
            Plain = i + 1;
        }
        Put(std::string_view(Clean).substr(Plain));
    }
}

void WriteContext(XmlWriter& Writer, std::string_view Context) {
    Writer.Markup("<![CDATA[");
    for (size_t Start = 0; Start < Context.size();) {
        size_t At = Context.find("\r\n", Start);
        if (At == std::string_view::npos) At = Context.size();
        // Start passes 0 only after a CR LF, so no join comes before the first line. For
        // "a\r\nb\r\n", Start goes 0, 3, 6, and the trailing CR LF adds no empty line.
        if (Start > 0) Writer.Markup("\r\n    ");
        Writer.Value(Context.substr(Start, At - Start), XmlPlace::Cdata);
        Start = At + 2;
    }
    Writer.Markup("]]>");
}

void LogWhatFits(const ErrorSummary& Error) noexcept {
    try {
        ErrorReport Component;
        Component.RootKey = SettingsKey(std::string(Error.ProjectName.substr(0, kSummaryDescription)));
        const std::string LogFile = Setting(Component, "LogFile");
        if (LogFile.empty()) return;
        std::string Record;
        XmlWriter Writer(&Record);
        auto Element = [&](int Indent, std::string_view Name, std::string_view Value) {
            // Example: a 3000-byte value keeps at most its first 1024 bytes, cut before a split
            // character, with "..." before the closing tag.
            const bool Cut = Value.size() > kSummaryDescription;
            Record.append(static_cast<size_t>(Indent), ' ');
            Writer.Markup(std::string("<").append(Name) + ">");
            Writer.Value(Cut ? Value.substr(0, CharacterStart(Value, kSummaryDescription)) : Value,
                         XmlPlace::Text);
            Writer.Markup(std::string(Cut ? "..." : "") + "</" + std::string(Name) + ">\r\n");
        };
        Writer.Markup("<ErrorDetail>\r\n");
        Element(2, "DateTime", rt::CStr(rt::Variant::Date(rt::Now())));
        Writer.Markup("  <Component>\r\n");
        Element(4, "ProjectName", Error.ProjectName);
        Element(4, "Version", Error.Version);
        Writer.Markup("  </Component>\r\n");
        Element(2, "Module", Error.Module);
        Element(2, "Routine", Error.Routine);
        Element(2, "LineNumber", std::to_string(Error.LineNumber));
        Writer.Markup("  <Error>\r\n");
        Element(4, "Number", std::to_string(Error.ErrorNumber));
        Element(4, "Description", Error.Description);
        Writer.Markup("  </Error>\r\n  <Context>\r\n  </Context>\r\n</ErrorDetail>\r\n");
        (void)platform::AppendRecord(LogFile, Record);
    } catch (...) {
    }
}

std::string ShownPart(const std::string& Value, size_t Limit) {
    if (Value.size() <= Limit) return Value;
    size_t Cut = Limit;
    while (Cut > 0 && (static_cast<unsigned char>(Value[Cut]) & 0xC0) == 0x80) --Cut;
    return Value.substr(0, Cut) + "...";
}

}  // namespace orbalt
