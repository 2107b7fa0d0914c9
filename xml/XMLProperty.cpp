#include "xml/XMLProperty.h"

#include "errortrap/Trap.h"
#include "xml/modXMLParser.h"

namespace {

// The legacy form of attribute values: degree sign, not sign, grave accent and broken bar stand for a
// double quote, "<", ">" and CR LF. Matched as whole UTF-8 characters so other text is never touched.
std::string FromOldFormat(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '`') {
            out += '>';
        } else if (c == '\xC2' && i + 1 < value.size() &&
                   (value[i + 1] == '\xB0' || value[i + 1] == '\xAC' || value[i + 1] == '\xA6')) {
            const char second = value[++i];
            out += second == '\xB0' ? "\"" : second == '\xAC' ? "<" : "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The name without the blanks around it (blanks only, as Trim takes them), without a copy on the way.
std::string_view TrimBlanks(std::string_view text) {
    const size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

}  // namespace

void XMLProperty::SetValue(const std::string& vData) {
    QLT_TRAP(3300, "XMLProperty", "Value", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(3305, mValue = vData; mHasValue = true);
}

std::string XMLProperty::Value() const {
    std::string Result;
    QLT_TRAP(3320, "XMLProperty", "Value", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(3325, Result = mValue);
    return Result;
}

void XMLProperty::SetName(const std::string& vData) {
    QLT_TRAP(3340, "XMLProperty", "Name", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(3345, mName = vData);
}

std::string XMLProperty::Name() const {
    QLT_TRAP(3360, "XMLProperty", "Name", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return mName;
}

int32_t XMLProperty::Parse(std::string_view s) {
    int32_t pos = 1;
    int32_t State = -1;
    std::string Buffer;
    const int32_t length = static_cast<int32_t>(s.size());
    bool Done = false;
    QLT_TRAP(3380, "XMLProperty", "Parse", QLT_LOCALS(pos, State, Buffer), qltDumpMembers(),
             ::qlt::List({::qlt::Param("s", std::string(s))}));
    while (!Done && pos <= length) {
        const char c = s[pos - 1];
        if (State == -1) {
            QLT(
                3385, if (c == '\t' || c == '\n' || c == '\r' || (c == ' ' && pos > 1)) { ++pos; } else {
                    State = 0;
                });
        } else if (State == 0) {
            QLT(
                3390,
                if (c == '=') {
                    mName = TrimBlanks(Buffer);
                    Buffer.clear();
                    pos += 2;  // the character after "=" is taken for the opening quote
                    State = 1;
                } else {
                    const size_t stop = s.find('=', pos - 1);
                    const size_t end = stop == std::string_view::npos ? s.size() : stop;
                    Buffer.append(s.substr(pos - 1, end - (pos - 1)));
                    pos = static_cast<int32_t>(end) + 1;
                });
        } else {
            QLT(
                3395,
                if (c == '"') {
                    if (modXMLParser::OldFormat)
                        mValue = FromOldFormat(Buffer);
                    else if (Buffer.find('&') == std::string::npos)
                        mValue = std::move(Buffer);
                    else
                        mValue = modXMLParser::RemoveEntities(std::move(Buffer));
                    mHasValue = true;
                    Done = true;
                } else {
                    const size_t stop = s.find('"', pos - 1);
                    const size_t end = stop == std::string_view::npos ? s.size() : stop;
                    Buffer.append(s.substr(pos - 1, end - (pos - 1)));
                    pos = static_cast<int32_t>(end) + 1;
                });
        }
    }
    QLT(3400, if (pos > length + 1) pos = length + 1);
    return pos;
}

std::string XMLProperty::Save() {
    std::string Result;
    QLT_TRAP(3420, "XMLProperty", "Save", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(3425, Result = mName + "=\"" + modXMLParser::InsertEntities(Value()) + "\"");
    return Result;
}

std::string XMLProperty::qltDumpMembers() const {
    QLT_NOTRAP(3440, "XMLProperty", "qltDumpMembers");
    const rt::Variant mValue = mHasValue ? rt::Variant(this->mValue) : rt::Variant();
    return QLT_MEMBERS(mName, mValue);
}

const rt::ClassInfo& XMLProperty::GetClass() const {
    static const rt::ClassInfo info("XMLProperty", {
                                                       rt::propget("Value", 1, &XMLProperty::Value),
                                                       rt::propput("Value", 1, &XMLProperty::SetValue),
                                                       rt::propget("Name", 2, &XMLProperty::Name),
                                                       rt::propput("Name", 2, &XMLProperty::SetName),
                                                   });
    return info;
}
