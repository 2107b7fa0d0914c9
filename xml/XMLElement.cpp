#include "xml/XMLElement.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "errortrap/Trap.h"
#include "xml/modXMLParser.h"

namespace {

// True when the text is empty once every CR LF pair is taken out.
bool OnlyLineBreaks(std::string_view text) {
    for (size_t i = 0; i < text.size(); i += 2)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') return false;
    return true;
}

// The end of a run of plain name from `from` on: the first of the characters the reader looks at alone
// while it reads a tag's name.
[[gnu::always_inline]] inline size_t NameRunEnd(std::string_view s, size_t from) {
    return xmltext::FindAny<' ', '/', '?', '>', '[', '-'>(s, from);
}

// Indents the next line. The text stays within what Load reads back: indentation grows with the depth on
// every line, so a deep tree built through the methods would otherwise ask for more than memory holds.
void AppendIndent(std::string& out) {
    const size_t indent = static_cast<size_t>(std::max(modXMLParser::Indent, 0));
    if (indent > XMLElement::MaxText || out.size() > XMLElement::MaxText - indent)
        rt::Raise(rt::errOutOfMemory);
    out.append(indent, ' ');
}

}  // namespace

rt::ObjPtr<XMLElement> XMLElement::GetByName(const std::string& Name) {
    rt::ObjPtr<XMLElement> Child;
    rt::ObjPtr<XMLElement> Result;
    rt::ObjPtr<XMLElements> Items;
    int32_t count = 0;
    QLT_TRAP(1500, "XMLElement", "GetByName", QLT_LOCALS(Child), qltDumpMembers(), QLT_PARAMS(Name));
    QLT(1505, Items = Children());
    QLT(1510, count = Items->mItems.Count());
    for (int32_t i = 1; i <= count && !Result; ++i) {
        QLT(1515, Child = Items->mItems.At(i));
        QLT(1520, if (Child->mName.View() == Name) Result = Child);
    }
    return Result;
}

rt::ObjPtr<XMLElement> XMLElement::GetByProperty(const std::string& PropertyName,
                                                 const std::string& PropertyValue) {
    rt::ObjPtr<XMLElement> Child;
    rt::ObjPtr<XMLElement> Result;
    rt::ObjPtr<XMLElements> Items;
    rt::ObjPtr<XMLProperties> Attributes;
    int32_t count = 0;
    QLT_TRAP(1550, "XMLElement", "GetByProperty", QLT_LOCALS(Child), qltDumpMembers(),
             QLT_PARAMS(PropertyName, PropertyValue));
    QLT(1555, Items = Children());
    QLT(1560, count = Items->mItems.Count());
    for (int32_t i = 1; i <= count && !Result; ++i) {
        QLT(1565, Child = Items->mItems.At(i));
        QLT(1570, Attributes = Child->Properties());
        QLT(1575, if (Attributes->Exists(rt::Variant(PropertyName)) &&
                      Attributes->Item(rt::Variant(PropertyName))->Value() == PropertyValue) Result = Child);
    }
    return Result;
}

void XMLElement::SetParent(const rt::ObjPtr<XMLElement>& RHS) {
    QLT_TRAP(1600, "XMLElement", "Parent", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(1605, mHasParentLink = true);
    QLT(1610, mParent.Set(RHS.Get()));
}

rt::ObjPtr<XMLElement> XMLElement::Parent() {
    rt::ObjPtr<XMLElement> Result;
    QLT_TRAP(1620, "XMLElement", "Parent", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1625, Result = rt::ObjPtr<XMLElement>(mParent.Get()));
    return Result;
}

rt::ObjPtr<XMLProperties> XMLElement::Properties() {
    QLT_TRAP(1640, "XMLElement", "Properties", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1645, if (!mProperties || mReadCount != 0) FileRead());
    return mProperties;
}

void XMLElement::SetProperties(const rt::ObjPtr<XMLProperties>& vData) {
    QLT_TRAP(1660, "XMLElement", "Properties", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(1665, DropRead(); mProperties = vData; Unpin());
}

rt::ObjPtr<XMLElements> XMLElement::Children() {
    QLT_TRAP(1680, "XMLElement", "Children", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1685, if (!mElements || mFirstRead) FileChildren());
    return mElements;
}

void XMLElement::SetChildren(const rt::ObjPtr<XMLElements>& vData) {
    QLT_TRAP(1700, "XMLElement", "Children", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(1705, ReleaseChildren(mFirstRead); mElements = vData);
}

void XMLElement::SetText(const std::string& vData) {
    QLT_TRAP(1720, "XMLElement", "Text", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(1725, mText.Assign(vData); Unpin());
}

std::string XMLElement::Text() {
    QLT_TRAP(1730, "XMLElement", "Text", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return mText.Get();
}

void XMLElement::SetName(const std::string& vData) {
    QLT_TRAP(1740, "XMLElement", "Name", QLT_NONE, qltDumpMembers(), QLT_PARAMS(vData));
    QLT(1745, mName.Assign(vData); Unpin());
}

std::string XMLElement::Name() {
    QLT_TRAP(1750, "XMLElement", "Name", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return mName.Get();
}

std::string XMLElement::Save() {
    std::string out;
    Save(out);
    return out;
}

// Appends the node's text to `out`, so a tree is written in one pass over one buffer. The tree is walked
// with a list of open elements rather than by recursion: a tree built through the methods has no depth
// limit, and the stack must not be what runs out.
void XMLElement::Save(std::string& out) {
    struct Open {
        rt::ObjPtr<XMLElement> Element;
        int32_t Next;  // the next child to write
    };
    std::vector<Open> Stack;
    rt::ObjPtr<XMLElement> Child;
    QLT_TRAP(1800, "XMLElement", "Save", QLT_LOCALS(Child), qltDumpMembers(), QLT_NONE);
    QLT(1805, if (SaveStart(out)) Stack.push_back({rt::ObjPtr<XMLElement>(this), 1}));
    while (!Stack.empty()) {
        Open& top = Stack.back();
        if (top.Next > top.Element->mElements->mItems.Count()) {
            QLT(1810, top.Element->SaveEnd(out));
            Stack.pop_back();
            continue;
        }
        QLT(1815, Child = top.Element->mElements->mItems.At(top.Next++));
        QLT(1820, if (Child->SaveStart(out)) Stack.push_back({Child, 1}));
    }
}

// Writes the node up to its children; True when it has children, whose text and SaveEnd follow.
bool XMLElement::SaveStart(std::string& out) {
    rt::ObjPtr<XMLProperty> Attribute;
    int32_t count = 0;
    QLT_TRAP(1830, "XMLElement", "Save", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1835, if (!Parent()) modXMLParser::Indent = 0);
    QLT(1840, AppendIndent(out));
    if (mTagType == 2) {
        QLT(1845, out += "<!--");
        QLT(1850, out += mName.View());
        QLT(1855, if (mReadCount != 0) FileRead();
            if (mProperties && mProperties->mItems.Count() > 0) out += mProperties->mItems.At(1)->Save());
        QLT(1860, out += "-->");
        return false;
    }
    QLT(1865, out += '<');
    QLT(1870, out += mName.View());
    QLT(1875, if (mReadCount != 0) FileRead(); count = mProperties ? mProperties->mItems.Count() : 0);
    for (int32_t i = 1; i <= count; ++i) {
        QLT(1880, Attribute = mProperties->mItems.At(i));
        QLT(1885, out += ' ');
        QLT(1890, out += Attribute->Save());
    }
    QLT(1895, if (mFirstRead) FileChildren(); count = mElements ? mElements->mItems.Count() : 0);
    if (count == 0 && OnlyLineBreaks(mText.View())) {
        QLT(1900, out += "/>\r\n");
    } else if (count > 0) {
        QLT(1905, out += ">\r\n");
        QLT(1910, modXMLParser::Indent += 4);
        return true;
    } else {
        // A text holding "]]>" cannot stand in one CDATA section; it is written with entities instead,
        // which the reader decodes back to the same text.
        // Text without a character that InsertEntities would encode is written as it is.
        QLT(
            1915, const std::string_view text = mText.View();
            if (text.find_first_of("&\"'<>") == std::string_view::npos) {
                out += '>';
                out += text;
            } else if (text.find("]]>") == std::string_view::npos) {
                out += "><![CDATA[";
                out += text;
                out += "]]>";
            } else {
                out += '>';
                out += modXMLParser::InsertEntities(std::string(text));
            });
        QLT(1920, out += "</");
        QLT(1925, out += mName.View());
        QLT(1930, out += ">\r\n");
    }
    return false;
}

// Closes a node whose children have been written.
void XMLElement::SaveEnd(std::string& out) {
    QLT_TRAP(1950, "XMLElement", "Save", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1955, modXMLParser::Indent -= 4);
    QLT(1960, AppendIndent(out));
    QLT(1965, out += "</");
    QLT(1970, out += mName.View());
    QLT(1975, out += ">\r\n");
}

rt::ObjPtr<XMLProperty> XMLElement::AddProperty(const std::string& Name, const std::string& Value) {
    rt::ObjPtr<XMLProperty> p;
    QLT_TRAP(2000, "XMLElement", "AddProperty", QLT_LOCALS(p), qltDumpMembers(), QLT_PARAMS(Name, Value));
    QLT(2005, p = rt::New<XMLProperty>());
    QLT(2010, p->SetName(Name));
    QLT(2015, p->SetValue(Value));
    QLT(2020, Properties()->Add(p, p->Name()));
    return p;
}

rt::ObjPtr<XMLElement> XMLElement::AddChild(const std::string& Name, const std::string& Text) {
    rt::ObjPtr<XMLElement> e;
    QLT_TRAP(2050, "XMLElement", "AddChild", QLT_LOCALS(e), qltDumpMembers(), QLT_PARAMS(Name, Text));
    QLT(2055, e = rt::New<XMLElement>());
    QLT(2060, e->SetName(Name));
    QLT(2065, e->SetText(Text));
    QLT(2070, e->SetParent(rt::ObjPtr<XMLElement>(this)));
    QLT(2075, Children()->Add(e, e->Name()));
    return e;
}

int32_t XMLElement::TagType() {
    QLT_TRAP(2100, "XMLElement", "TagType", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return mTagType;
}

void XMLElement::SetTagType(int32_t RHS) {
    QLT_TRAP(2110, "XMLElement", "TagType", QLT_NONE, qltDumpMembers(), QLT_PARAMS(RHS));
    QLT(2115, mTagType = RHS);
}

namespace {

// Children whose release waits for the outermost element being released: releasing a tree then takes a
// loop instead of one nested call per level, whatever the depth of the tree. The list lives on the
// outermost release's stack; only a pointer to it is per thread.
struct PendingRelease {
    rt::ObjPtr<XMLElements> items;
    // or the list the reader made, from its next child on
    rt::ObjPtr<XMLElement> read;
};

// The outermost release's list. A shallow tree's entries stay in the list itself; a deeper one's go to a
// block, all of them from then on.
class PendingList {
  public:
    bool empty() const noexcept { return mSpilled ? mMore.empty() : mSize == 0; }
    PendingRelease& back() noexcept { return mSpilled ? mMore.back() : mFew[mSize - 1]; }
    void pop_back() noexcept {
        if (mSpilled)
            mMore.pop_back();
        else
            mFew[--mSize] = PendingRelease{};
    }
    // Room for two more entries, made before either value leaves its variable.
    void MakeRoom() {
        if (!mSpilled) {
            if (mSize + 2 <= kFew) return;
            mMore.reserve(2 * kFew);
            for (size_t i = 0; i < mSize; ++i) mMore.push_back(std::move(mFew[i]));
            mSize = 0;
            mSpilled = true;
        }
        if (mMore.capacity() - mMore.size() < 2)
            mMore.reserve(std::max<size_t>(mMore.capacity() * 2, mMore.size() + 2));
    }
    // Only after MakeRoom.
    void push_back(PendingRelease&& entry) noexcept {
        if (mSpilled)
            mMore.push_back(std::move(entry));
        else
            mFew[mSize++] = std::move(entry);
    }

  private:
    static constexpr size_t kFew = 8;
    PendingRelease mFew[kFew];
    size_t mSize = 0;
    bool mSpilled = false;
    std::vector<PendingRelease> mMore;
};
thread_local PendingList* tPendingRelease = nullptr;

}  // namespace

void XMLElement::ReleaseChildren(rt::ObjPtr<XMLElement>& read) {
    rt::ObjPtr<XMLElements> none;
    ReleaseChildren(none, read);
}

void XMLElement::ReleaseChildren(rt::ObjPtr<XMLElements>& items, rt::ObjPtr<XMLElement>& read) {
    if (!items && !read) return;
    const auto file = [&](PendingList& list) {
        list.MakeRoom();
        if (items) list.push_back({std::move(items), {}});
        if (read) list.push_back({{}, std::move(read)});
    };
    if (tPendingRelease) return file(*tPendingRelease);
    PendingList pending;
    file(pending);
    tPendingRelease = &pending;
    rt::ObjPtr<XMLElement> member;
    while (!pending.empty()) {
        // Children held by nothing else are given up one at a time, so each one's own children go before
        // the next: the list stays as short as the tree is deep.
        PendingRelease& top = pending.back();
        if (!top.items) {
            // First to last: the reader cut the nodes in this order, so the memory is walked forwards. A
            // child is let go of its younger sibling first, so one kept elsewhere holds no others.
            if (top.read) {
                member = std::move(top.read);
                top.read = std::move(member->mNextRead);
                member->mParent.Unlink();
                member = nullptr;  // may add its children to the list
                continue;
            }
            pending.pop_back();
            continue;
        }
        if (top.items->RefCount() == 1 && top.items->mItems.TakeLast(member)) {
            member = nullptr;  // may add its children to the list
            continue;
        }
        rt::ObjPtr<XMLElements> last = std::move(top.items);
        pending.pop_back();
        last = nullptr;
    }
    tPendingRelease = nullptr;
}

void XMLElement::KeepChild(rt::ObjPtr<XMLElement>&& child, XMLElement*& last) {
    if (!last && mFirstRead)
        for (last = mFirstRead.Get(); last->mNextRead; last = last->mNextRead.Get()) {
        }
    XMLElement* const kept = child.Get();
    (last ? last->mNextRead : mFirstRead) = std::move(child);
    last = kept;
}

void XMLElement::FileChildren() {
    if (!mElements) mElements = rt::New<XMLElements>();
    // The children not filed when adding one fails stay in the list, for the next call. Each filed one is
    // held by the collection then, so none is released here.
    while (mFirstRead) {
        mFirstRead->mParent.MakeWeak();
        mElements->AddFrom(mFirstRead, mFirstRead->mName.View(), mSource.Get());
        rt::ObjPtr<XMLElement> next = std::move(mFirstRead->mNextRead);
        mFirstRead = std::move(next);
    }
}

XMLElement::~XMLElement() {
    QLT_TRAP(2150, "XMLElement", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(2155, DropRead(); mProperties = nullptr);
    QLT(2160, if (mElements || mFirstRead) ReleaseChildren(mElements, mFirstRead);
        if (mNextRead) ReleaseChildren(mNextRead));
    QLT(2165, mParent.Reset(); mHasParentLink = false);
}

int32_t XMLElement::Parse(std::string_view s, int32_t theTagType) {
    const xmlpool::Bulk::Reading bulk;
    xmltext::SourceRef copy;
    copy.Adopt(xmltext::Source::Copy(s));
    return Parse(std::string_view(copy.Get()->Data(), s.size()), theTagType, 1, {copy.Get(), s});
}

bool XMLElement::KeepRead(std::string_view name, xmltext::Str&& value, bool hasValue, uint64_t& kept) {
    const bool ascii = xmlmembers::IsAscii(name);
    // Two ASCII names are the same only with the same length and the same first, second and last letters
    // (folded), so names that differ there mostly need no comparison.
    const auto fold = [&](size_t at) { return uint64_t(static_cast<unsigned char>(name[at]) | 0x20u); };
    const uint64_t key =
        name.size() | fold(0) << 8 | fold(name.size() > 1 ? 1 : 0) << 16 | fold(name.size() - 1) << 24;
    const uint64_t mark = uint64_t(1) << ((key * 0x9E3779B97F4A7C15ull) >> 58);
    const bool unmatched = ascii && (kept & mark) == 0;
    kept |= ascii ? mark : ~uint64_t(0);
    if (!unmatched && KeptAlready(name, ascii)) return false;
    if (mReadCount == mReadCapacity) GrowRead();
    if (!value.IsView() && !value.Empty()) mReadOwned = true;
    new (&mRead[mReadCount]) ReadAttribute{static_cast<uint32_t>(name.data() - mSource.Get()->Data()),
                                           static_cast<uint32_t>(name.size()), hasValue, std::move(value)};
    ++mReadCount;
    return true;
}

bool XMLElement::KeptAlready(std::string_view name, bool ascii) const {
    const unsigned first = static_cast<unsigned char>(name[0]) | 0x20u;
    for (uint32_t i = 0; i < mReadCount; ++i) {
        const std::string_view kept = NameOf(mRead[i]);
        if (ascii && xmlmembers::IsAscii(kept)) {
            if (kept.size() == name.size() && (static_cast<unsigned char>(kept[0]) | 0x20u) == first &&
                xmlmembers::SameAsciiKey(kept, name))
                return true;
        } else if (xmlmembers::SameKey(kept, name)) {
            return true;
        }
    }
    return false;
}

void XMLElement::GrowRead() {
    constexpr size_t entry = sizeof(ReadAttribute);
    // Attributes are read one after the other with nothing else cut between, so the list mostly grows in
    // place.
    if (mRead && xmlpool::ExtendBytes(mRead, mReadCapacity * entry, 2 * entry)) {
        mReadCapacity = static_cast<uint8_t>(mReadCapacity + 2);
    } else {
        uint32_t capacity = mReadCapacity;
        xmlpool::Regrow(mRead, mReadCount, capacity, capacity == 0 ? 2 : capacity * 2);
        mReadCapacity = static_cast<uint8_t>(capacity);
    }
}

void XMLElement::FileRead() {
    if (!mProperties) mProperties = rt::New<XMLProperties>();
    for (uint32_t i = 0; i < mReadCount; ++i) {
        ReadAttribute& a = mRead[i];
        mProperties->mItems.AddReadIfAbsent(NameOf(a), std::move(a.value), a.hasValue, mSource.Get());
    }
    DropRead();
}

void XMLElement::DropRead() noexcept {
    if (!mRead) return;
    // Views need no release, and releasing a large tree should not have to read every attribute again.
    if (mReadOwned)
        for (uint32_t i = 0; i < mReadCount; ++i) mRead[i].~ReadAttribute();
    mReadOwned = false;
    xmlpool::GiveBytes(mRead, mReadCapacity * sizeof(ReadAttribute));
    mRead = nullptr;
    mReadCount = 0;
    mReadCapacity = 0;
}

void XMLElement::OwnStrings() {
    mName.Own();
    mText.Own();
}

void XMLElement::AppendText(std::string_view run) {
    if (mText.Empty() || mText.IsView())
        mText.Point(xmltext::Append(mText.View(), run));
    else
        mText.Assign(mText.Get().append(run));
}

int32_t XMLElement::ReadLeaf(std::string_view s, const xmltext::Reading& reading) {
    // The states Parse goes through for "name>text</...>", in one pass.
    if (s.empty() || mSource.Get() || mReadCount != 0 || !mName.Empty() || !mText.Empty()) return 0;
    const char first = s[0];
    if (first == '\t' || first == '\n' || first == '\r' || first == '<') return 0;
    const size_t nameEnd = NameRunEnd(s, 0);
    if (nameEnd == 0 || nameEnd + 1 >= s.size() || s[nameEnd] != '>') return 0;
    const size_t textFrom = nameEnd + 1;
    size_t textEnd = xmltext::FindAny<'<', '&'>(s, textFrom);
    size_t amp = std::string_view::npos;
    if (textEnd < s.size() && s[textEnd] == '&') {
        amp = textEnd;
        textEnd = xmltext::FindAny<'<'>(s, textEnd + 1);
    }
    if (textEnd + 1 >= s.size() || s[textEnd + 1] != '/') return 0;
    const size_t close = xmltext::FindAny<'>'>(s, textEnd + 1);
    if (close == s.size()) return 0;
    size_t textSize = textEnd - textFrom;
    if (amp != std::string_view::npos) {
        textSize = modXMLParser::RemoveEntitiesPlain(const_cast<char*>(s.data()) + textFrom, textSize,
                                                     amp - textFrom);
        if (textSize == std::string::npos) return 0;
    }
    Use(reading.source);
    mName.Point(s.substr(0, nameEnd));
    mText.Point(s.substr(textFrom, textSize));
    Unpin();
    return static_cast<int32_t>(close) + 1;
}

// Where Parse is in its text and what it holds between turns. The first fields are the locals its error
// report shows.
struct XMLElement::ParseRun {
    ParseRun(std::string_view text, int32_t level, const xmltext::Reading& within)
        : s(text), depth(level), reading(within) {}
    const std::string_view s;
    const int32_t depth;
    const xmltext::Reading& reading;
    const int32_t length = static_cast<int32_t>(s.size());
    int32_t pos = 1;
    // -1 before the tag, 0 in its name (or a CDATA section), 1 among its attributes (or in a comment's
    // body), 2 in its content, 3 in its end tag
    int32_t State = -1;
    std::string_view Buffer;  // in the reader's copy of the text
    int16_t LastC = 0;
    bool InCDATA = false;
    bool SkipReplaceEntities = false;
    rt::ObjPtr<XMLElement> e;
    rt::ObjPtr<XMLProperty> p;
    bool Done = false;
    uint64_t keptNames = 0;
    XMLElement* lastRead = nullptr;  // the last in the list of read children, once known
    // Whether the text read so far may hold an "&" (only then is there anything to decode).
    bool textHasAmp = false;
};

// One tag with everything it encloses, character by character as the states say; runs of plain text are
// taken in one step so reading stays linear in the length of the text. Names and texts point into the
// reader's copy of the text; a name interrupted by skipped characters is closed up there.
int32_t XMLElement::Parse(std::string_view s, int32_t theTagType, int32_t depth,
                          const xmltext::Reading& reading) {
    ParseRun r{s, depth, reading};
    r.keptNames = mReadCount == 0 ? 0 : ~uint64_t(0);
    r.textHasAmp = !mText.Empty();
    QLT_TRAP(2495, "XMLElement", "Parse",
             ::qlt::List({::qlt::Local("pos", r.pos), ::qlt::Local("State", r.State),
                          ::qlt::Local("Buffer", std::string(r.Buffer)), ::qlt::Local("LastC", r.LastC),
                          ::qlt::Local("InCDATA", r.InCDATA),
                          ::qlt::Local("SkipReplaceEntities", r.SkipReplaceEntities), ::qlt::Local("e", r.e),
                          ::qlt::Local("p", r.p)}),
             qltDumpMembers(),
             ::qlt::List({::qlt::Param("s", reading.Original(s)), ::qlt::Param("theTagType", theTagType)}));
    // The text ahead is asked for early: tags are read one after another, and most are short.
    if (s.size() > 1024) __builtin_prefetch(s.data() + 1024);
    while (!r.Done && r.pos <= r.length) {
        char c = s[r.pos - 1];
        bool Advance = true;
        if (r.State == -1 && !FindTagStart(qltTrap_, r, c)) {
            ++r.pos;
            continue;
        }
        if (r.State == 0 && r.InCDATA)
            ReadCData(qltTrap_, r, Advance);
        else if (r.State == 0)
            ReadTagName(qltTrap_, r, c, Advance);
        else if (r.State == 1 && mTagType == 2)
            SkipComment(qltTrap_, r, Advance);
        else if (r.State == 1)
            ReadOneAttribute(qltTrap_, r, c);
        else if (r.State == 2)
            ReadContent(qltTrap_, r, c, Advance);
        if (!r.Done && Advance) {
            r.LastC = static_cast<uint8_t>(c);
            ++r.pos;
        }
    }
    DecodeText(qltTrap_, r);
    Unpin();
    return r.pos;
}

// Passes what comes before the tag; true once `c` is its first character, which goes on to the state it
// starts in this same turn, as it would in the next.
[[gnu::always_inline]] inline bool XMLElement::FindTagStart(qlt::Trap& qltTrap_, ParseRun& r, char c) {
    QLT(2500, Use(r.reading.source);
        if (!(c == '\t' || c == '\n' || c == '\r' || c == '<' || (c == ' ' && r.pos > 1))) r.State = 0);
    r.LastC = static_cast<uint8_t>(c);
    return r.State != -1;
}

// The section ends at the second of two "]" in a row.
[[gnu::always_inline]] inline void XMLElement::ReadCData(qlt::Trap& qltTrap_, ParseRun& r, bool& Advance) {
    const std::string_view s = r.s;
    QLT(
        2505, size_t at = static_cast<size_t>(r.pos - 1); for (;;) {
            const void* hit = std::memchr(s.data() + at, ']', s.size() - at);
            if (!hit) {
                at = s.size();
                break;
            }
            at = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
            const char before = at == static_cast<size_t>(r.pos - 1) ? static_cast<char>(r.LastC) : s[at - 1];
            if (before == ']') break;
            ++at;
        } r.Buffer = xmltext::Append(r.Buffer, s.substr(r.pos - 1, at - (r.pos - 1)));
        if (at >= s.size()) {
            r.pos = r.length + 1;
            Advance = false;
        } else {
            mText.Point(r.Buffer.substr(0, r.Buffer.empty() ? 0 : r.Buffer.size() - 1));
            mTagType = 6;
            r.pos = static_cast<int32_t>(at) + 2;
            r.Done = true;
        });
}

// The tag's name, up to the blank before its attributes or the ">" before its content; "![CDATA[" and
// "!--" begin a CDATA section and a comment instead.
[[gnu::always_inline]] inline void XMLElement::ReadTagName(qlt::Trap& qltTrap_, ParseRun& r, char c,
                                                           bool& Advance) {
    const std::string_view s = r.s;
    QLT(
        2510,
        if (c == ' ') {
            mName.Point(r.Buffer);
            r.Buffer = {};
            r.State = 1;
        } else if (c == '/' || c == '?') {} else if (c == '>' && (r.LastC == '/' || r.LastC == '?')) {
            mName.Point(r.Buffer);
            r.Buffer = {};
            if (r.LastC == '?') mTagType = 3;
            r.Done = true;
        } else if (c == '>') {
            mName.Point(r.Buffer);
            r.Buffer = {};
            r.State = 2;
        } else if (c != '[' && c != '-') {
            // The rest of a plain name in one step, to the first character the reader looks at alone.
            const size_t from = static_cast<size_t>(r.pos - 1);
            const size_t end = NameRunEnd(s, from + 1);
            r.LastC = static_cast<uint8_t>(s[end - 1]);
            r.Buffer = xmltext::Append(r.Buffer, s.substr(from, end - from));
            r.pos = static_cast<int32_t>(end) + 1;
            Advance = false;
            // A blank or ">" after the name, as the next turn would take it.
            const char next = end < s.size() ? s[end] : '\0';
            if (next == ' ' || (next == '>' && r.LastC != '/' && r.LastC != '?')) {
                mName.Point(r.Buffer);
                r.Buffer = {};
                r.State = next == ' ' ? 1 : 2;
                r.LastC = static_cast<uint8_t>(next);
                r.pos = static_cast<int32_t>(end) + 2;
            }
        } else {
            r.Buffer = xmltext::Append(r.Buffer, s.substr(static_cast<size_t>(r.pos - 1), 1));
            if (c == '[' && r.Buffer == "![CDATA[") {
                r.InCDATA = true;
                r.Buffer = {};
            } else if (c == '-' && r.Buffer == "!--") {
                mTagType = 2;
                r.Buffer = {};
                r.State = 1;
            }
        });
}

// A comment's body runs to the first "-->" and is dropped.
[[gnu::always_inline]] inline void XMLElement::SkipComment(qlt::Trap& qltTrap_, ParseRun& r, bool& Advance) {
    const std::string_view s = r.s;
    QLT(
        2515, const size_t end = s.find("-->", r.pos - 1); if (end == std::string_view::npos) {
            r.Buffer = xmltext::Append(r.Buffer, s.substr(r.pos - 1));
            r.pos = r.length + 1;
            Advance = false;
        } else {
            r.Buffer = xmltext::Append(r.Buffer, s.substr(r.pos - 1, end + 3 - (r.pos - 1)));
            r.pos = static_cast<int32_t>(end) + 3;
            r.Done = true;
        });
}

// One attribute, or the end of the start tag: "/>" and "?>" end the element, ">" begins its content.
[[gnu::always_inline]] inline void XMLElement::ReadOneAttribute(qlt::Trap& qltTrap_, ParseRun& r, char& c) {
    const std::string_view s = r.s;
    // A blank before an attribute is passed in the turn that reads the attribute.
    if (c == ' ' && r.pos < r.length && s[r.pos] != ' ' && s[r.pos] != '/' && s[r.pos] != '?' &&
        s[r.pos] != '>') {
        r.LastC = static_cast<uint8_t>(c);
        c = s[r.pos];
        ++r.pos;
    }
    if (c == ' ' || c == '/' || c == '?') {
    } else if (c == '>' && (r.LastC == '/' || r.LastC == '?')) {
        QLT(2520, if (r.LastC == '?') mTagType = 3);
        r.Done = true;
    } else if (c == '>') {
        r.State = 2;
    } else {
        // An attribute is kept as its name and value; its property is made when it is asked for.
        xmltext::Str name, value;
        bool hasValue = false;
        int32_t k = 0;
        QLT(2525, r.p = nullptr);
        QLT(2530, const std::string_view rest = s.substr(static_cast<size_t>(r.pos - 1));
            k = XMLProperty::ReadPlain(rest, name, value, hasValue);
            if (k == 0) k = XMLProperty::Read(rest, r.reading, name, value, hasValue));
        QLT(2535, r.pos = r.pos + k - 1);
        // A name that repeats on one element (letter case ignored) keeps its first value.
        // Kept in the element while few and named; filed in its XMLProperties otherwise.
        QLT(
            2540,
            if (!mProperties && !name.Empty() && mReadCount < kMostRead &&
                mSource.Get() == r.reading.source && r.reading.source->Holds(name.View())) {
                KeepRead(name.View(), std::move(value), hasValue, r.keptNames);
            } else {
                if (!mProperties) FileRead();
                if (name.Empty()) {
                    mProperties->mItems.Add(
                        XMLProperty::Made({}, std::move(value), hasValue, r.reading.source));
                } else
                    mProperties->mItems.AddReadIfAbsent(name.View(), std::move(value), hasValue,
                                                        r.reading.source);
            });
        QLT(2545, r.p = nullptr);
    }
}

// The content: a run of text, a child (or CDATA section, whose text joins this element's), or the end tag.
[[gnu::always_inline]] inline void XMLElement::ReadContent(qlt::Trap& qltTrap_, ParseRun& r, char& c,
                                                           bool& Advance) {
    if (c != '<') ReadText(qltTrap_, r, c, Advance);
    if (c != '<') {
    } else if (r.pos == r.length) {
    } else if (r.s[r.pos] == '/') {
        r.State = 3;
        r.LastC = static_cast<uint8_t>(c);
        ++r.pos;
        Advance = false;
    } else if (r.depth >= MaxDepth) {
        // Too deep to follow: the reading ends here as if the text had run out.
        r.pos = r.length + 1;
        Advance = false;
    } else {
        ReadChild(qltTrap_, r);
    }
    if (r.State == 3) ReadEndTag(qltTrap_, r);
}

// A run of text up to the next "<".
[[gnu::always_inline]] inline void XMLElement::ReadText(qlt::Trap& qltTrap_, ParseRun& r, char& c,
                                                        bool& Advance) {
    const std::string_view s = r.s;
    QLT(
        2550, size_t end = xmltext::FindAny<'<', '&'>(s, static_cast<size_t>(r.pos - 1));
        if (end < s.size() && s[end] == '&') {
            r.textHasAmp = true;
            end = xmltext::FindAny<'<'>(s, end + 1);
        } r.LastC = static_cast<uint8_t>(s[end - 1]);
        AppendText(s.substr(r.pos - 1, end - (r.pos - 1))); r.pos = static_cast<int32_t>(end) + 1;
        Advance = false);
    // The "<" that ends the text is taken in this same turn, as it would be in the next.
    if (r.pos <= r.length) {
        c = '<';
        Advance = true;
    }
}

// A child tag, read by the child itself from after its "<".
[[gnu::always_inline]] inline void XMLElement::ReadChild(qlt::Trap& qltTrap_, ParseRun& r) {
    int32_t k = 0;
    QLT(2555, mText.Clear(); r.textHasAmp = false);
    QLT(2560, r.e = rt::New<XMLElement>());
    // The link SetParent makes, made in place.
    QLT(2565, r.e->mHasParentLink = true; r.e->mParent.SetRead(this));
    QLT(2570, const std::string_view rest = r.s.substr(static_cast<size_t>(r.pos));
        k = r.e->ReadLeaf(rest, r.reading); if (k == 0) k = r.e->Parse(rest, 1, r.depth + 1, r.reading));
    QLT(2575, r.pos = r.pos + k);
    QLT(
        2580,
        if (r.e->mTagType == 6) {
            AppendText(r.e->mText.View());
            r.SkipReplaceEntities = true;
        } else if (mElements) {
            r.e->mParent.MakeWeak();
            mElements->AddFrom(r.e, r.e->mName.View(), r.reading.source);
        } else { KeepChild(std::move(r.e), r.lastRead); });
    QLT(2585, r.e = nullptr);
}

// The end tag is read in the turn that found it, up to its ">".
[[gnu::always_inline]] inline void XMLElement::ReadEndTag(qlt::Trap& qltTrap_, ParseRun& r) {
    QLT(
        2590, const size_t end = xmltext::FindAny<'>'>(r.s, static_cast<size_t>(r.pos - 1));
        if (end == r.s.size()) r.pos = r.length + 1; else {
            r.pos = static_cast<int32_t>(end) + 1;
            r.Done = true;
        });
}

// The entities of the text, decoded once the whole text is read.
[[gnu::always_inline]] inline void XMLElement::DecodeText(qlt::Trap& qltTrap_, ParseRun& r) {
    QLT(2595,
        if (mTagType != 6 && !r.SkipReplaceEntities && r.textHasAmp) modXMLParser::RemoveEntities(mText));
}

std::string XMLElement::qltDumpMembers() const {
    QLT_NOTRAP(2850, "XMLElement", "qltDumpMembers");
    // The dump shows attributes the reader kept in place in the collection they stand for.
    if (mReadCount != 0) const_cast<XMLElement*>(this)->FileRead();
    if (mFirstRead) const_cast<XMLElement*>(this)->FileChildren();
    rt::ObjPtr<Reference> mParent;
    if (mHasParentLink) {
        mParent = rt::New<Reference>();
        mParent->SetReference(rt::ObjPtr<XMLElement>(this->mParent.Get()));
    }
    const std::string mName = this->mName.Get();
    const std::string mText = this->mText.Get();
    return QLT_MEMBERS(mParent, mTagType, mName, mText, mElements, mProperties);
}

const rt::ClassInfo& XMLElement::GetClass() const {
    static const rt::ClassInfo info(
        "XMLElement",
        {
            rt::method("GetByName", 1, &XMLElement::GetByName, {"Name"}),
            rt::method("GetByProperty", 2, &XMLElement::GetByProperty, {"PropertyName", "PropertyValue"}),
            rt::propget("Parent", 3, &XMLElement::Parent),
            rt::propputref("Parent", 3, &XMLElement::SetParent, {"RHS"}),
            rt::propget("Properties", 4, &XMLElement::Properties),
            rt::propputref("Properties", 4, &XMLElement::SetProperties, {"vData"}),
            rt::propget("Children", 5, &XMLElement::Children),
            rt::propputref("Children", 5, &XMLElement::SetChildren, {"vData"}),
            rt::propget("Text", 6, &XMLElement::Text),
            rt::propput("Text", 6, &XMLElement::SetText, {"vData"}),
            rt::propget("Name", 7, &XMLElement::Name),
            rt::propput("Name", 7, &XMLElement::SetName, {"vData"}),
            rt::method("Save", 8, static_cast<std::string (XMLElement::*)()>(&XMLElement::Save)),
            rt::method("AddProperty", 9, &XMLElement::AddProperty, {"Name", "Value"}),
            rt::method("AddChild", 10, &XMLElement::AddChild, {"Name", "Text"}),
            rt::propget("TagType", 11, &XMLElement::TagType),
            rt::propput("TagType", 11, &XMLElement::SetTagType, {"RHS"}),
        });
    return info;
}
