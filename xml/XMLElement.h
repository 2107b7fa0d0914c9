// One node of an XML tree: an element, a comment (TagType 2), a processing instruction (3) or a CDATA
// section (6), with its name, text, attributes and children. The link to the parent owns nothing, so
// releasing the root releases the whole tree.
#pragma once
#include <rt/Object.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/Pool.h"
#include "xml/Text.h"

#include "xml/Reference.h"
#include "xml/XMLElements.h"
#include "xml/XMLProperties.h"

namespace qlt {
class Trap;
}

class XMLElement : public rt::Object {
  public:
    static void* operator new(size_t size) { return xmlpool::TakeNode<sizeof(XMLElement)>(size); }
    static void operator delete(void* p, size_t size) noexcept {
        xmlpool::GiveNode<sizeof(XMLElement)>(p, size);
    }
    ~XMLElement() override;

    // The first direct child whose name equals Name exactly (letter case counts); Nothing when none.
    rt::ObjPtr<XMLElement> GetByName(const std::string& Name);
    // The first direct child whose attribute PropertyName (letter case ignored) has exactly this value.
    rt::ObjPtr<XMLElement> GetByProperty(const std::string& PropertyName, const std::string& PropertyValue);
    void SetParent(const rt::ObjPtr<XMLElement>& RHS);
    rt::ObjPtr<XMLElement> Parent();
    // The collections come into being, empty, on first read; assigning Nothing drops them.
    rt::ObjPtr<XMLProperties> Properties();
    void SetProperties(const rt::ObjPtr<XMLProperties>& vData);
    rt::ObjPtr<XMLElements> Children();
    void SetChildren(const rt::ObjPtr<XMLElements>& vData);
    void SetText(const std::string& vData);
    std::string Text();
    void SetName(const std::string& vData);
    std::string Name();
    // The node and everything below it as indented XML text, each line ending in CR LF.
    std::string Save();
    rt::ObjPtr<XMLProperty> AddProperty(const std::string& Name, const std::string& Value);
    rt::ObjPtr<XMLElement> AddChild(const std::string& Name, const std::string& Text);
    int32_t TagType();
    void SetTagType(int32_t RHS);

    // Reads one tag with everything it encloses from `s` into this new element. `s` starts after the
    // tag's "<" (or before it: leading tabs, line breaks, "<" and later blanks are skipped) and runs to
    // the end of the input. Returns the 1-based byte position of the tag's last character; past the end
    // of `s` when the text ends first, or when tags nest deeper than MaxDepth.
    int32_t Parse(std::string_view s, int32_t theTagType);

    // The longest text the reader takes and the writer makes (positions are 32-bit).
    static constexpr size_t MaxText = 0x7FFFFF00u;
    // Nesting levels the reader follows; deeper tags end the reading like a truncated text.
    static constexpr int32_t MaxDepth = 256;

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    friend class XMLDocument;  // reads every top-level item from one copy of the text
    // Parse within one reading: `s` lies in its copy of the text, which names and texts then point into.
    int32_t Parse(std::string_view s, int32_t theTagType, int32_t depth, const xmltext::Reading& reading);
    // Parse for a new element that is a plain name, a text and an end tag, where nothing can fail and so no
    // trap is needed: the same result, or 0 with nothing read or changed for any other.
    int32_t ReadLeaf(std::string_view s, const xmltext::Reading& reading);
    // Parse's steps. Each takes one turn (the character `c` at the reading position) of one state, and its
    // statements are statements of Parse's trap, so a failure is reported and retried as Parse's own.
    // `Advance` says whether the turn ends by stepping past `c`.
    struct ParseRun;
    bool FindTagStart(qlt::Trap& qltTrap_, ParseRun& r, char c);
    void ReadCData(qlt::Trap& qltTrap_, ParseRun& r, bool& Advance);
    void ReadTagName(qlt::Trap& qltTrap_, ParseRun& r, char c, bool& Advance);
    void SkipComment(qlt::Trap& qltTrap_, ParseRun& r, bool& Advance);
    void ReadOneAttribute(qlt::Trap& qltTrap_, ParseRun& r, char& c);
    void ReadContent(qlt::Trap& qltTrap_, ParseRun& r, char& c, bool& Advance);
    void ReadText(qlt::Trap& qltTrap_, ParseRun& r, char& c, bool& Advance);
    void ReadChild(qlt::Trap& qltTrap_, ParseRun& r);
    void ReadEndTag(qlt::Trap& qltTrap_, ParseRun& r);
    void DecodeText(qlt::Trap& qltTrap_, ParseRun& r);
    // Lets name and text point into `source` (what pointed elsewhere becomes a copy of its own).
    void Use(xmltext::Source* source) {
        if (mSource.Get() == source) return;
        if (mReadCount != 0) FileRead();
        if (mName.IsView() || mText.IsView()) OwnStrings();
        mSource.Reset(source);
    }
    void OwnStrings();
    // Lets go of the reader's text once nothing points into it.
    void Unpin() noexcept {
        if (!mName.IsView() && !mText.IsView() && mReadCount == 0) mSource.Reset();
    }
    // Keeps an attribute read from mSource's text in the element itself, unless an attribute of that name
    // (letter case ignored) is kept already: false then. `kept` marks the lengths and first letters of the
    // names kept so far (all bits once a name is not ASCII), so that a new name mostly needs no comparison.
    bool KeepRead(std::string_view name, xmltext::Str&& value, bool hasValue, uint64_t& kept);
    [[gnu::noinline]] bool KeptAlready(std::string_view name, bool ascii) const;
    [[gnu::noinline]] void GrowRead();
    // Files the attributes kept so into mProperties, which is made when there is none.
    void FileRead();
    void DropRead() noexcept;
    // The text read so far followed by `run`, which lies further on in the reader's copy.
    void AppendText(std::string_view run);
    void Save(std::string& out);
    bool SaveStart(std::string& out);
    void SaveEnd(std::string& out);
    // Adds a child to the end of the reader's list; `last` is its last child, or nullptr when not known.
    void KeepChild(rt::ObjPtr<XMLElement>&& child, XMLElement*& last);
    // Files the children kept so into mElements, which is made when there is none.
    void FileChildren();
    // Releases a children collection and a list of read children (`read` and its younger siblings) without
    // one nested call per level of the tree. The variables give up their values only where nothing can
    // fail any more, so a statement run again after a failure still finds what it is to release.
    static void ReleaseChildren(rt::ObjPtr<XMLElements>& items, rt::ObjPtr<XMLElement>& read);
    static void ReleaseChildren(rt::ObjPtr<XMLElement>& read);

    // The link to the parent in one word, held in place rather than in a Reference object of its own;
    // dumps still show it as the Reference it stands for. The reader links a child by the parent's address
    // alone: while the child is in its parent's list of read children nothing else holds it, so the parent
    // outlives every use of the link, and the parent cuts the link when it lets the child go. A child that
    // leaves the list (filed in the parent's XMLElements, where callers reach it) gets a weak link, which
    // reads Nothing once the parent is gone.
    class ParentLink {
      public:
        ParentLink() noexcept = default;
        ParentLink(const ParentLink&) = delete;
        ParentLink& operator=(const ParentLink&) = delete;
        ~ParentLink() { Reset(); }
        // The parent while it lives; nullptr otherwise.
        XMLElement* Get() const noexcept {
            if (mBits & kRead) return reinterpret_cast<XMLElement*>(mBits & ~kRead);
            const auto* const link = reinterpret_cast<const rt::detail::WeakLink*>(mBits);
            return link && link->target ? static_cast<XMLElement*>(link->target) : nullptr;
        }
        void Set(XMLElement* parent) {
            rt::detail::WeakLink* const link = parent ? rt::detail::LinkOf(parent) : nullptr;
            Reset();
            mBits = reinterpret_cast<uintptr_t>(link);
        }
        // The reader's link: `parent` keeps the child in its list of read children.
        void SetRead(XMLElement* parent) noexcept {
            Reset();
            mBits = reinterpret_cast<uintptr_t>(parent) | kRead;
        }
        // For a child leaving its parent's list: the reader's link becomes a weak one.
        void MakeWeak() {
            if (mBits & kRead) Set(reinterpret_cast<XMLElement*>(mBits & ~kRead));
        }
        // The parent lets the child go from its list: a reader's link reads Nothing from then on.
        void Unlink() noexcept {
            if (mBits & kRead) mBits = 0;
        }
        void Reset() noexcept {
            if (mBits && !(mBits & kRead))
                rt::detail::ReleaseLink(reinterpret_cast<rt::detail::WeakLink*>(mBits));
            mBits = 0;
        }

      private:
        static constexpr uintptr_t kRead = 1;  // links are aligned, so the low bit is free
        uintptr_t mBits = 0;
    };
    ParentLink mParent;
    bool mHasParentLink = false;  // Parent was ever set: the dump shows a Reference
    bool mReadOwned = false;      // a value in mRead is a copy of its own, which DropRead frees
    // mRead's entries and room: few (kMostRead at most), so they share the word with the flags above.
    uint8_t mReadCount = 0;
    uint8_t mReadCapacity = 0;
    int32_t mTagType = 0;
    xmltext::Str mName;
    xmltext::Str mText;
    rt::ObjPtr<XMLElements> mElements;
    rt::ObjPtr<XMLProperties> mProperties;
    xmltext::SourceRef mSource;
    // The attributes the reader found, in order, while nothing asked for the element's XMLProperties (most
    // never are): name and value point into mSource's text. Never kept beside mProperties.
    struct ReadAttribute {
        uint32_t nameAt;  // from the start of mSource's text
        uint32_t nameSize : 31;
        uint32_t hasValue : 1;
        xmltext::Str value;
    };
    std::string_view NameOf(const ReadAttribute& a) const {
        return {mSource.Get()->Data() + a.nameAt, a.nameSize};
    }
    // The children the reader found, in order, while nothing asked for the element's XMLElements (most
    // never are): the first here, each next one held by the one before, so no list has to grow. Never kept
    // beside mElements.
    rt::ObjPtr<XMLElement> mFirstRead;
    rt::ObjPtr<XMLElement> mNextRead;  // in the parent's list
    ReadAttribute* mRead = nullptr;
    // Past this many, attributes go to mProperties, whose index keeps the name check linear.
    static constexpr uint32_t kMostRead = 16;
    static_assert(2 * kMostRead <= UINT8_MAX);
};
