/*
 * Reads, holds and writes one attribute of the form name="value". Parse copies its input into a
 * Source, lets Read point name and value into that copy, then calls Unpin. Made builds an
 * attribute from pieces an element's reader has already cut out of a shared source. ReadPlain
 * reads the same form without a trap, and answers 0 for the cases it does not handle. The setters
 * store the caller's text and call Unpin, and Save writes the pair back with entities inserted.
 */
#include "xml/XMLProperty.h"

#include "errortrap/Trap.h"
#include "xml/modXMLParser.h"

namespace {

// The legacy form of attribute values: degree sign, not sign, grave accent and broken bar stand for a
// double quote, "<", ">" and CR LF. Matched as whole UTF-8 characters so other text is never touched. No
// replacement is longer than what it stands for, so the value is rewritten in place: its new length.
size_t FromOldFormat(char* value, size_t size) {
    // Each replacement is no longer than what it replaces, so out never passes i and writes never
    // overtake reads. For example, the two bytes of the broken bar become CR LF and keep the
    // length, while the degree sign's two bytes become one quote. A lone 0xC2 byte not followed by
    // one of the three listed bytes is copied unchanged.
    size_t out = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = value[i];
        if (c == '`') {
            value[out++] = '>';
        } else if (c == '\xC2' && i + 1 < size &&
                   (value[i + 1] == '\xB0' || value[i + 1] == '\xAC' || value[i + 1] == '\xA6')) {
            // Consumes the second byte of the pair, so the loop's ++i moves past the whole
            // character.
            const char second = value[++i];
            if (second == '\xA6') {
                value[out++] = '\r';
                value[out++] = '\n';
            } else {
                value[out++] = second == '\xB0' ? '"' : '<';
            }
        } else {
            value[out++] = c;
        }
    }
    return out;
}

// The name without the blanks around it (blanks only, as Trim takes them), without a copy on the way.
std::string_view TrimBlanks(std::string_view text) {
    // Text with no blank at either end is returned as is. For example, "  id " trims to "id" (from
    // 2, last non-blank at 3), and all blanks give an empty view.
    if (text.empty()) return {};
    if (text.front() != ' ' && text.back() != ' ') return text;
    const size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

}  // namespace

void XMLProperty::SetValue(const std::string& vData) {
    QLT_TRAP(3300, "XMLProperty", "Value", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(3305, mValue.Assign(vData); mHasValue = true; Unpin());
}

std::string XMLProperty::Value() const {
    std::string Result;
    QLT_TRAP(3320, "XMLProperty", "Value", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(3325, Result = mValue.Get());
    return Result;
}

void XMLProperty::SetName(const std::string& vData) {
    QLT_TRAP(3340, "XMLProperty", "Name", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(3345, mName.Assign(vData); Unpin());
}

std::string XMLProperty::Name() const {
    QLT_TRAP(3360, "XMLProperty", "Name", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return mName.Get();
}

int32_t XMLProperty::Parse(std::string_view s) {
    // Read writes into the copy and points the fields into it, so the caller's s is never touched.
    xmltext::SourceRef copy;
    copy.Adopt(xmltext::Source::Copy(s));
    // Switches the fields to the new copy first: views into an earlier source become copies of
    // their own before that source is released.
    Use(copy.Get());
    const int32_t end =
        Read(std::string_view(copy.Get()->Data(), s.size()), {copy.Get(), s}, mName, mValue, mHasValue);
    Unpin();
    return end;
}

void XMLProperty::Use(xmltext::Source* source) {
    if (mSource.Get() == source) return;
    // Owning must come before Reset: a view left pointing into the released source would dangle.
    mName.Own();
    mValue.Own();
    mSource.Reset(source);
}

// The name stays a view into source, and the value is moved in as the reader made it, possibly
// already decoded. Unpin then runs as in the other paths.
rt::ObjPtr<XMLProperty> XMLProperty::Made(std::string_view name, xmltext::Str&& value, bool hasValue,
                                          xmltext::Source* source) {
    auto p = rt::New<XMLProperty>();
    p->mSource.Reset(source);
    p->mName.Point(name);
    p->mValue = std::move(value);
    p->mHasValue = hasValue;
    p->Unpin();
    return p;
}

// An "=" or quote that ends a run is taken in the step that read the run: the same statements run, in
// fewer turns of the loop.
int32_t XMLProperty::Read(std::string_view s, const xmltext::Reading& reading, xmltext::Str& mName,
                          xmltext::Str& mValue, bool& mHasValue) {
    // pos is 1-based. State -1 skips leading white space, State 0 gathers the name up to "=", and
    // State 1 gathers the value up to the closing quote.
    int32_t pos = 1;
    int32_t State = -1;
    std::string_view Buffer;  // in the reader's copy of the text
    const int32_t length = static_cast<int32_t>(s.size());
    bool Done = false;
    QLT_TRAP(3380, "XMLProperty", "Parse",
             ::qlt::List({::qlt::Local("pos", pos), ::qlt::Local("State", State),
                          ::qlt::Local("Buffer", std::string(Buffer))}),
             DumpMembers(mName, mValue, mHasValue), ::qlt::List({::qlt::Param("s", reading.Original(s))}));
    while (!Done && pos <= length) {
        if (State == -1) {
            const char c = s[pos - 1];
            QLT(
                3385, if (c == '\t' || c == '\n' || c == '\r' || (c == ' ' && pos > 1)) { ++pos; } else {
                    State = 0;
                });
        } else if (State == 0) {
            QLT(
                3390,
                if (s[pos - 1] != '=') {
                    // When no "=" follows, end is the text's length, so pos moves past the end and
                    // the loop stops with no name set.
                    const size_t end = xmltext::FindAny<'='>(s, static_cast<size_t>(pos));
                    Buffer = xmltext::Append(Buffer, s.substr(pos - 1, end - (pos - 1)));
                    pos = static_cast<int32_t>(end) + 1;
                } if (pos <= length && s[pos - 1] == '=') {
                    mName.Point(TrimBlanks(Buffer));
                    Buffer = {};
                    // For example, in id="7" the "=" is at 3 and pos becomes 5, the "7". The value
                    // ends at the quote at 6, which is returned.
                    pos += 2;  // the character after "=" is taken for the opening quote
                    State = 1;
                });
        } else {
            QLT(
                3395,
                if (s[pos - 1] != '"') {
                    const size_t end = xmltext::FindAny<'"'>(s, static_cast<size_t>(pos));
                    Buffer = xmltext::Append(Buffer, s.substr(pos - 1, end - (pos - 1)));
                    pos = static_cast<int32_t>(end) + 1;
                } if (pos <= length && s[pos - 1] == '"') {
                    // The legacy form is rewritten in place inside the reader's copy and gets no
                    // entity decoding. Otherwise the entities in the value are decoded.
                    if (modXMLParser::OldFormat)
                        Buffer =
                            Buffer.substr(0, FromOldFormat(const_cast<char*>(Buffer.data()), Buffer.size()));
                    mValue.Point(Buffer);
                    if (!modXMLParser::OldFormat) modXMLParser::RemoveEntities(mValue);
                    mHasValue = true;
                    Done = true;
                });
        }
    }
    // A "=" in the last position leaves pos at length + 2. For example, "a=" gives 4, which is
    // clamped to 3, "past the end", as the callers expect.
    QLT(3400, if (pos > length + 1) pos = length + 1);
    return pos;
}

int32_t XMLProperty::ReadPlain(std::string_view s, xmltext::Str& mName, xmltext::Str& mValue,
                               bool& mHasValue) {
    // Answers 0 for the legacy form, and for a value whose entities fail to decode.
    if (modXMLParser::OldFormat) return 0;
    const size_t length = s.size();
    const auto ended = static_cast<int32_t>(length) + 1;
    size_t from = 0;
    while (from < length &&
           (s[from] == '\t' || s[from] == '\n' || s[from] == '\r' || (s[from] == ' ' && from > 0)))
        ++from;
    // Text that ends before the name, the "=", or the closing quote gives length + 1. Only an "="
    // that was found leaves the name set, and the value is never touched in these cases.
    if (from == length) return ended;
    // A "=" right at the start gives an empty name.
    const size_t equals = s[from] == '=' ? from : xmltext::FindAny<'='>(s, from + 1);
    if (equals == length) return ended;
    const std::string_view name = TrimBlanks(s.substr(from, equals - from));
    // The character after "=" is taken for the opening quote.
    const size_t start = equals + 2;
    if (start >= length) {
        mName.Point(name);
        return ended;
    }
    // The closing quote, and the first "&" on the way when there is one.
    size_t close = xmltext::FindAny<'"', '&'>(s, start);
    const size_t amp = close < length && s[close] == '&' ? close : std::string::npos;
    if (amp != std::string::npos) close = xmltext::FindAny<'"'>(s, amp + 1);
    if (close == length) {
        mName.Point(name);
        return ended;
    }
    size_t size = close - start;
    if (amp != std::string::npos) {
        // The value is decoded in place inside s, so s must lie in writable text. The new size
        // replaces the raw one.
        size = modXMLParser::RemoveEntitiesPlain(const_cast<char*>(s.data()) + start, size, amp - start);
        if (size == std::string::npos) return 0;
    }
    mName.Point(name);
    mValue.Point(s.substr(start, size));
    mHasValue = true;
    // The 1-based position of the closing quote, as Read returns.
    return static_cast<int32_t>(close) + 1;
}

std::string XMLProperty::Save() {
    std::string Result;
    QLT_TRAP(3420, "XMLProperty", "Save", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Value() gives the decoded text and InsertEntities encodes it again; the name is written as
    // it is.
    QLT(3425, Result = mName.Get() + "=\"" + modXMLParser::InsertEntities(Value()) + "\"");
    return Result;
}

std::string XMLProperty::qltDumpMembers() const {
    return DumpMembers(mName, mValue, mHasValue);
}

// Takes the fields as arguments, so Read, which works on fields passed in, can dump them too. A
// value never set dumps as an empty Variant, not as an empty string.
std::string XMLProperty::DumpMembers(const xmltext::Str& Name, const xmltext::Str& Value, bool HasValue) {
    QLT_NOTRAP(3440, "XMLProperty", "qltDumpMembers");
    const std::string mName = Name.Get();
    const rt::Variant mValue = HasValue ? rt::Variant(Value.Get()) : rt::Variant();
    return QLT_MEMBERS(mName, mValue);
}

const rt::ClassInfo& XMLProperty::GetClass() const {
    // The get and put of each property share one id, 1 for Value and 2 for Name.
    static const rt::ClassInfo info("XMLProperty", {
                                                       rt::propget("Value", 1, &XMLProperty::Value),
                                                       rt::propput("Value", 1, &XMLProperty::SetValue),
                                                       rt::propget("Name", 2, &XMLProperty::Name),
                                                       rt::propput("Name", 2, &XMLProperty::SetName),
                                                   });
    return info;
}
