// The reader: tags, text, attributes, comments, CDATA, entities, the legacy attribute form, hostile input.
#include <gtest/gtest.h>

#include "XmlFixture.h"
#include "xml/XMLElement.h"
#include "xml/modXMLParser.h"

namespace {

struct Parsed {
    rt::ObjPtr<XMLElement> e = rt::New<XMLElement>();
    int32_t end = 0;
};

Parsed Parse(const std::string& s, bool oldFormat = false) {
    modXMLParser::OldFormat = oldFormat;
    Parsed p;
    p.end = p.e->Parse(s, 1);
    return p;
}

rt::ObjPtr<XMLElement> Child(const rt::ObjPtr<XMLElement>& e, int32_t i) {
    return e->Children()->Item(rt::Variant(i));
}

std::string Attr(const rt::ObjPtr<XMLElement>& e, const char* name) {
    return e->Properties()->Item(rt::Variant(name))->Value();
}

}  // namespace

TEST(XmlReader, ReadsAnAnswerFromAfterItsOpeningBracket) {
    const std::string s = "Answer><Error></Error><Version>1.00.0010</Version></Answer>";
    auto p = Parse(s);
    EXPECT_EQ(p.e->Name(), "Answer");
    EXPECT_EQ(p.e->TagType(), 0);
    EXPECT_EQ(p.e->Text(), "");
    ASSERT_EQ(p.e->Children()->Count(), 2);
    EXPECT_EQ(Child(p.e, 1)->Name(), "Error");
    EXPECT_EQ(Child(p.e, 1)->Text(), "");
    EXPECT_EQ(Child(p.e, 2)->Text(), "1.00.0010");
    EXPECT_EQ(p.end, static_cast<int32_t>(s.size()));
}

TEST(XmlReader, TextBeforeTheFirstChildIsDroppedAndTextAfterTheLastKept) {
    auto p = Parse("a>x<b/>y</a>");
    EXPECT_EQ(p.e->Text(), "y");
    ASSERT_EQ(p.e->Children()->Count(), 1);
    EXPECT_EQ(Child(p.e, 1)->Name(), "b");

    auto indented = Parse("r>\r\n  <c>1</c>\r\n</r>");
    EXPECT_EQ(indented.e->Text(), "\r\n");
}

TEST(XmlReader, CDataStaysRawAndOnlyTheLastSectionRemains) {
    auto one = Parse("a><![CDATA[x<y&amp;]]></a>");
    EXPECT_EQ(one.e->Text(), "x<y&amp;");
    EXPECT_EQ(one.e->Children()->Count(), 0);

    auto two = Parse("a><![CDATA[one]]><![CDATA[two]]> tail</a>");
    EXPECT_EQ(two.e->Text(), "two tail");
}

TEST(XmlReader, CommentsAndInstructionsBecomeChildren) {
    auto p = Parse("a><!-- note --><b/></a>");
    ASSERT_EQ(p.e->Children()->Count(), 2);
    EXPECT_EQ(Child(p.e, 1)->TagType(), 2);
    EXPECT_EQ(Child(p.e, 1)->Name(), "");
    EXPECT_EQ(Child(p.e, 2)->Name(), "b");

    auto decl = Parse("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>");
    EXPECT_EQ(decl.e->TagType(), 3);
    EXPECT_EQ(decl.e->Name(), "xml");
    EXPECT_EQ(decl.e->Properties()->Count(), 3);
    EXPECT_EQ(Attr(decl.e, "encoding"), "UTF-8");
}

TEST(XmlReader, AttributeQuirks) {
    auto spaced = Parse("a x =\"1\"/>");
    EXPECT_EQ(Attr(spaced.e, "x"), "1");
    // A blank after "=" is taken for the opening quote; the real one then closes an empty value.
    auto shifted = Parse("a x= \"1\" />");
    EXPECT_EQ(Attr(shifted.e, "x"), "");
    auto entities = Parse("a v=\"&lt;&#x41;&#66;\"/>");
    EXPECT_EQ(Attr(entities.e, "v"), "<AB");
}

TEST(XmlReader, RepeatedAttributeNamesKeepTheFirstSilently) {
    auto p = Parse("r a=\"1\" A=\"2\" b=\"3\"/>");
    EXPECT_EQ(p.e->Properties()->Count(), 2);
    EXPECT_EQ(Attr(p.e, "a"), "1");
    EXPECT_EQ(Attr(p.e, "b"), "3");
    // Only letters match across case: signs that differ from each other as a letter from its capital
    // ("@" and "`", "[" and "{") are other names; letters beyond ASCII fold too.
    auto signs = Parse("r a@=\"1\" a`=\"2\" A[=\"3\" a{=\"4\" \xC3\x84=\"5\" \xC3\xA4=\"6\"/>");
    EXPECT_EQ(signs.e->Properties()->Count(), 5);
    EXPECT_EQ(Attr(signs.e, "A`"), "2");
    EXPECT_EQ(Attr(signs.e, "a{"), "4");
    EXPECT_EQ(Attr(signs.e, "\xC3\xA4"), "5");
}

TEST(XmlReader, AttributesReadStayInOrderWhereverTheyAreKept) {
    // Past a few attributes, and after one without a name, the rest go straight to the collection.
    std::string many = "r";
    for (int i = 0; i < 20; ++i) many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    many += " N3=\"x\" =\"anon\" n19=\"y\" last=\"z\"/>";
    auto p = Parse(many);
    auto props = p.e->Properties();
    EXPECT_EQ(props.Get(), p.e->Properties().Get());
    ASSERT_EQ(props->Count(), 22);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(props->Item(rt::Variant(i + 1))->Name(), "n" + std::to_string(i));
    EXPECT_EQ(props->Item(rt::Variant(21))->Value(), "anon");
    EXPECT_EQ(Attr(p.e, "LAST"), "z");
    EXPECT_EQ(Attr(p.e, "n3"), "3");

    // The dump and the writer show attributes that were never asked for as those that were.
    auto unasked = Parse("a x=\"1\" y=\"&lt;\"/>");
    auto asked = Parse("a x=\"1\" y=\"&lt;\"/>");
    asked.e->Properties();
    EXPECT_EQ(unasked.e->qltDumpMembers(), asked.e->qltDumpMembers());
    EXPECT_NE(unasked.e->qltDumpMembers().find("mProperties"), std::string::npos);
    auto written = Parse("a x=\"1\" y=\"&lt;\"/>");
    EXPECT_EQ(written.e->Save(), asked.e->Save());

    // Assigning Nothing drops them; a second reading adds to those of the first.
    auto dropped = Parse("a x=\"1\"/>");
    dropped.e->SetProperties(rt::ObjPtr<XMLProperties>());
    EXPECT_EQ(dropped.e->Properties()->Count(), 0);
    auto twice = Parse("a x=\"1\"/>");
    twice.e->Parse("b X=\"2\" z=\"3\"/>", 1);
    EXPECT_EQ(twice.e->Properties()->Count(), 2);
    EXPECT_EQ(Attr(twice.e, "x"), "1");
    EXPECT_EQ(Attr(twice.e, "z"), "3");
}

TEST(XmlReader, ChildrenReadAreFiledAsTheyStandWhenFirstAskedFor) {
    const std::string s = "a><b i=\"1\"/><B i=\"2\"><c/></B><d/></a>";
    auto p = Parse(s);
    auto kids = p.e->Children();
    EXPECT_EQ(kids.Get(), p.e->Children().Get());
    ASSERT_EQ(kids->Count(), 3);
    EXPECT_EQ(Attr(kids->Item(rt::Variant("B")), "i"), "1");  // the first of a name holds the key
    EXPECT_EQ(Child(p.e, 2)->Children()->Count(), 1);
    EXPECT_EQ(Child(p.e, 2)->Parent().Get(), p.e.Get());

    // The dump and the writer show children never asked for as those that were.
    auto unasked = Parse(s);
    auto asked = Parse(s);
    asked.e->Children();
    EXPECT_EQ(unasked.e->qltDumpMembers(), asked.e->qltDumpMembers());
    EXPECT_EQ(Parse(s).e->Save(), asked.e->Save());

    // Assigning Nothing drops them; a second reading adds to those of the first.
    auto dropped = Parse(s);
    dropped.e->SetChildren(rt::ObjPtr<XMLElements>());
    EXPECT_EQ(dropped.e->Children()->Count(), 0);
    auto twice = Parse(s);
    twice.e->Parse("x><b/><e/></x>", 1);
    EXPECT_EQ(twice.e->Children()->Count(), 5);
    EXPECT_EQ(Child(twice.e, 5)->Name(), "e");
}

// A read element's parent is the element it was read in, whether its children were asked for before the
// reading or after; it reads Nothing once that element is gone, also for an element detached from it or
// filed elsewhere, and SetParent moves it.
TEST(XmlReader, ReadElementsKnowTheirParentWhileItLives) {
    rt::ObjPtr<XMLElement> b, c, d, moved, detached, later;
    auto other = rt::New<XMLElement>();
    {
        auto p = Parse("a><b><c><d/></c><m/><x/></b><e/></a>");
        b = Child(p.e, 1);
        c = Child(b, 1);
        d = Child(c, 1);
        const std::pair<rt::ObjPtr<XMLElement>, rt::ObjPtr<XMLElement>> links[] = {
            {b, p.e}, {Child(p.e, 2), p.e}, {c, b}, {d, c}, {Child(b, 2), b}};
        for (const auto& [child, parent] : links) EXPECT_EQ(child->Parent().Get(), parent.Get());
        EXPECT_NE(d->qltDumpMembers().find("<mParent>{Reference}</mParent>"), std::string::npos);

        moved = Child(b, 2);
        other->Children()->Add(moved, "m");
        EXPECT_EQ(moved->Parent().Get(), b.Get());  // filing elsewhere does not change the link
        detached = Child(b, 3);
        b->Children()->Remove(rt::Variant(int32_t(3)));
        EXPECT_EQ(detached->Parent().Get(), b.Get());

        // Children asked for before a second reading: the ones it adds link to the element too.
        p.e->Parse("a><f/></a>", 1);
        later = Child(p.e, 3);
        EXPECT_EQ(later->Name(), "f");
        EXPECT_EQ(later->Parent().Get(), p.e.Get());
    }
    // The root is gone: what linked to it reads Nothing, the rest still reads the elements kept.
    EXPECT_FALSE(b->Parent());
    EXPECT_FALSE(later->Parent());
    EXPECT_EQ(c->Parent().Get(), b.Get());
    EXPECT_EQ(d->Parent().Get(), c.Get());
    b = nullptr;
    for (const auto& gone : {c, moved, detached}) EXPECT_FALSE(gone->Parent());
    EXPECT_EQ(d->Parent().Get(), c.Get());
    moved->SetParent(other);
    EXPECT_EQ(moved->Parent().Get(), other.Get());
    c = nullptr;
    EXPECT_FALSE(d->Parent());
    EXPECT_EQ(moved->Parent().Get(), other.Get());
}

TEST(XmlReader, LegacyAttributeFormReplacesWholeCharacters) {
    // degree sign, not sign, grave accent, broken bar; é and ° inside other characters stay intact.
    auto p = Parse(
        "a v=\"\xC2\xB0x\xC2\xAC"
        "b`\xC2\xA6&lt;\xC3\xA9\xE2\x82\xB0\"/>",
        true);
    EXPECT_EQ(Attr(p.e, "v"), "\"x<b>\r\n&lt;\xC3\xA9\xE2\x82\xB0");
    auto standard = Parse("a v=\"\xC2\xB0&lt;\"/>", false);
    EXPECT_EQ(Attr(standard.e, "v"), "\xC2\xB0<");
}

TEST(XmlReader, EntityDecoding) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&LT;", "<"},
        {"a&gt;b&amp;c&quot;&apos;", "a>b&c\"'"},
        {"&copy;", "copy"},
        {"&Copy;", "copy"},
        {"&amp;lt;", "&lt;"},
        {"x & B;", "x  b"},
        {"a & b", "a & b"},
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#xE9;&#233;&#x20AC;&#x1F600;", "\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"&#0;", "#0"},
        {"&#xD800;", "#xd800"},
        {"&#x110000;", "#x110000"},
        {"&#99999999999999999999;", "#99999999999999999999"},
        {"&#;&#x;&#1a;", "##x#1a"},
        {"tail &amp", "tail &amp"},
        {"x&amp;\xC3\x84&\xC3\x84;y&LT;z&#233;", "x&\xC3\x84\xC3\xA4y<z\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(modXMLParser::RemoveEntities(c.in), c.out) << c.in;
}

TEST(XmlReader, ValuesAndTextsDecodeAsRemoveEntitiesDoes) {
    // The reader decodes in its copy of the text, by quicker ways for a plain attribute and for a child that
    // holds a text alone; which way a value takes must not change it.
    const char* raw[] = {
        "plain",
        "&LT;",
        "a&gt;b&amp;c&quot;&apos;",
        "&Copy;",
        "&amp;lt;",
        "x & B;",
        "a & b",
        "&#65;&#x41;&#X41;",
        "&#xE9;&#233;&#x20AC;&#x1F600;",
        "&#0;&#xD800;&#;&#x;&#1a;",
        "tail &amp",
        "x&amp;\xC3\x84&\xC3\x84;y&LT;z&#233;",
        "&a\xC3\xA9;&amp;",
    };
    for (const char* r : raw) {
        const std::string expected = modXMLParser::RemoveEntities(r);
        const std::string text = r;
        auto p = Parse("r v=\"" + text + "\"><leaf>" + text + "</leaf><tagged a=\"1\">" + text +
                       "</tagged><parent><c/>" + text + "</parent></r>");
        EXPECT_EQ(Attr(p.e, "v"), expected) << r;
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(Child(p.e, i)->Text(), expected) << r << " in child " << i;
    }
}

TEST(XmlReader, EmptyAndTruncatedInput) {
    auto empty = Parse("");
    EXPECT_EQ(empty.end, 1);
    EXPECT_EQ(empty.e->Name(), "");

    auto blank = Parse(" a/>");
    EXPECT_EQ(blank.e->Name(), "");

    const std::string s = "a><b><c>text";
    auto cut = Parse(s);
    EXPECT_GT(cut.end, static_cast<int32_t>(s.size()));
    ASSERT_EQ(cut.e->Children()->Count(), 1);
    EXPECT_EQ(Child(Child(cut.e, 1), 1)->Text(), "text");
}

TEST(XmlReader, DeepNestingEndsTheReadingInsteadOfOverflowing) {
    const int levels = 100000;
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<d>";
    auto doc = xmltest::Loaded(s + "<end/>");
    int depth = 0;
    for (auto e = doc->Root; e; e = e->Children()->Item(rt::Variant(int32_t(1)))) ++depth;
    EXPECT_EQ(depth, XMLElement::MaxDepth);

    // Up to the limit everything is read.
    std::string fits;
    for (int i = 1; i < XMLElement::MaxDepth; ++i) fits += "<d>";
    fits += "<last>x</last>";
    auto whole = xmltest::Loaded(fits);
    auto e = whole->Root;
    for (int i = 1; i < XMLElement::MaxDepth; ++i) e = e->Children()->Item(rt::Variant(int32_t(1)));
    EXPECT_EQ(e->Name(), "last");
    EXPECT_EQ(e->Text(), "x");
}
