// Documents: loading answers, comments and declarations, the writer, round trips.
#include <gtest/gtest.h>

#include "XmlFixture.h"
#include "xml/modXMLParser.h"

using xmltest::Loaded;

namespace {

const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n";

std::string Field(const rt::ObjPtr<XMLDocument>& doc, const char* name) {
    auto e = doc->Root->Children()->Item(rt::Variant(name));
    return e ? e->Text() : "<none>";
}

}  // namespace

TEST(XmlDocument, ReadsTheUpgradeServiceAnswer) {
    auto doc = Loaded(
        "<?xml version=\"1.0\"?>\r\n<Answer>\r\n  <Error></Error>\r\n  <Version>1.02.0030%20</Version>\r\n"
        "  <RequiresLicenseKey>True</RequiresLicenseKey>\r\n  <Notes>Fixes &amp; more &#x2013; see "
        "&lt;web&gt;</Notes>\r\n"
        "</Answer>\r\n");
    EXPECT_EQ(doc->Root->Name(), "Answer");
    EXPECT_EQ(Field(doc, "Error"), "");
    EXPECT_EQ(Field(doc, "version"), "1.02.0030%20");
    EXPECT_EQ(Field(doc, "RequiresLicenseKey"), "True");
    EXPECT_EQ(Field(doc, "Notes"), "Fixes & more \xE2\x80\x93 see <web>");
    EXPECT_EQ(Field(doc, "Missing"), "<none>");
    EXPECT_FALSE(modXMLParser::OldFormat);

    auto failed = Loaded("<Answer><Error>Unknown product</Error><Version/></Answer>");
    EXPECT_EQ(Field(failed, "Error"), "Unknown product");
    EXPECT_TRUE(modXMLParser::OldFormat);
}

TEST(XmlDocument, TextsThatAreNoDocumentLeaveRootAndOldFormatAlone) {
    for (const char* text : {"", "<", "Answer", " <a/>"}) {
        auto doc = rt::New<XMLDocument>();
        auto before = doc->Root;
        for (bool flag : {false, true}) {
            modXMLParser::OldFormat = flag;
            EXPECT_TRUE(doc->Load(text));
            EXPECT_TRUE(rt::Is(doc->Root, before)) << text;
            EXPECT_EQ(modXMLParser::OldFormat, flag) << text;
        }
    }
}

TEST(XmlDocument, DeclarationIsDroppedCommentsKeptSecondElementIgnored) {
    auto doc = Loaded("<?xml version=\"1.0\"?>\r\n<!-- made by hand -->\r\n<a>1</a><b>2</b>");
    EXPECT_EQ(doc->Root->Name(), "a");
    ASSERT_EQ(doc->Comments()->Count(), 1);
    EXPECT_EQ(doc->Comments()->Item(rt::Variant(int32_t(1)))->TagType(), 2);
    EXPECT_TRUE(rt::Is(doc->Comments(), doc->Comments()));
    EXPECT_FALSE(modXMLParser::OldFormat);

    auto bare = Loaded("<?xml version=\"1.0\"?>");
    EXPECT_EQ(bare->Root->Name(), "");
    EXPECT_EQ(bare->Root->TagType(), 0);

    auto many = rt::New<XMLDocument>();
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "<!--c-->";
    many->Load(text + "<r/>");
    EXPECT_EQ(many->Comments()->Count(), 20000);
    EXPECT_EQ(many->Root->Name(), "r");
}

TEST(XmlDocument, WritesIndentedTextTheSameEachTime) {
    auto doc = rt::New<XMLDocument>();
    EXPECT_EQ(doc->Save(), std::string(kDeclaration) + "</>\r\n");
    doc->Root->SetName("Answer");
    doc->Root->AddChild("Error", "");
    auto version = doc->Root->AddChild("Version", "1.00.0010");
    version->AddChild("Deep", "\r\n\r\n");
    const std::string expected =
        std::string(kDeclaration) +
        "<Answer>\r\n    <Error/>\r\n    <Version>\r\n        <Deep/>\r\n    </Version>\r\n"
        "</Answer>\r\n";
    EXPECT_EQ(doc->Save(), expected);
    EXPECT_EQ(doc->Save(), expected);
    EXPECT_EQ(modXMLParser::Indent, 0);
}

TEST(XmlDocument, WriterChoosesPlainCDataOrEntitiesForText) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain", "<x>plain</x>\r\n"},
        {"  ", "<x>  </x>\r\n"},
        {"\n", "<x>\n</x>\r\n"},
        {"a<b", "<x><![CDATA[a<b]]></x>\r\n"},
        {"it's \"q\" & more", "<x><![CDATA[it's \"q\" & more]]></x>\r\n"},
        {"a]]>b<", "<x>a]]&gt;b&lt;</x>\r\n"},
    };
    for (const auto& c : cases) {
        auto x = rt::New<XMLElement>();
        x->SetName("x");
        x->SetText(c.text);
        EXPECT_EQ(x->Save(), c.written) << c.text;
        // Whatever the writer chose, the reader gives the text back.
        auto doc = Loaded(x->Save());
        EXPECT_EQ(doc->Root->Text(), c.text);
    }
}

TEST(XmlDocument, AttributesAndCommentsAreWrittenAsTheyStand) {
    auto e = rt::New<XMLElement>();
    e->SetName("e");
    e->AddProperty("v", "a<b & c");
    e->AddProperty("w", "\"q\"");
    EXPECT_EQ(e->Save(), "<e v=\"a&lt;b &amp; c\" w=\"&quot;q&quot;\"/>\r\n");

    auto note = rt::New<XMLElement>();
    note->SetTagType(2);
    note->SetName(" note ");
    EXPECT_EQ(note->Save(), "<!-- note -->");
    EXPECT_EQ(modXMLParser::InsertEntities("&lt;"), "&amp;lt;");

    auto pi = rt::New<XMLElement>();
    pi->SetTagType(3);
    pi->SetName("xml");
    pi->AddProperty("version", "1.0");
    EXPECT_EQ(pi->Save(), "<xml version=\"1.0\"/>\r\n");
}

TEST(XmlDocument, SaveAndLoadRoundTrip) {
    auto doc = rt::New<XMLDocument>();
    auto root = doc->Root;
    root->SetName("Answer");
    root->AddProperty("kind", "upgrade \"check\" <1> & \xC3\xA9");
    root->AddProperty("lines", "one\r\ntwo");
    root->AddChild("Error", "");
    root->AddChild("Version", "1.00.0010");
    auto list = root->AddChild("Files", "");
    for (int i = 0; i < 3; ++i)
        list->AddChild("File", "f" + std::to_string(i) + " <&>")->AddProperty("n", std::to_string(i));
    auto comment = rt::New<XMLElement>();
    comment->SetTagType(2);
    comment->SetName(" c ");
    doc->Comments()->Add(comment, "");

    const std::string first = doc->Save();
    auto again = Loaded(first);
    EXPECT_EQ(again->Save(), first.substr(0, first.find("<!--")) + "<!---->\r\n" +
                                 first.substr(first.find("-->") + 5));  // comment bodies are not kept
    auto r = again->Root;
    EXPECT_EQ(r->Properties()->Item(rt::Variant("kind"))->Value(), "upgrade \"check\" <1> & \xC3\xA9");
    EXPECT_EQ(r->Properties()->Item(rt::Variant("lines"))->Value(), "one\r\ntwo");
    auto files = r->GetByName("Files");
    ASSERT_EQ(files->Children()->Count(), 3);
    EXPECT_EQ(files->GetByProperty("n", "2")->Text(), "f2 <&>");
    EXPECT_TRUE(rt::Is(files->Children()->Item(rt::Variant(int32_t(1)))->Parent(), files));
}

TEST(XmlDocument, FileOperationsDoNothing) {
    auto doc = rt::New<XMLDocument>();
    const auto path = std::filesystem::temp_directory_path() / ("xml-none-" + std::to_string(getpid()));
    EXPECT_FALSE(doc->SaveToFile(path.string()));
    EXPECT_FALSE(doc->LoadFromFile(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A loaded tree's names, texts and values point into the document's copy of the text: what is kept of a
// tree must read the same after the document and the rest of the tree are gone, also an attribute first
// asked for then, and also after setting some of its strings through the methods.
TEST(XmlDocument, PartsKeptAfterTheDocumentIsReleasedReadAsLoaded) {
    const std::string text =
        "<?xml version=\"1.0\"?>\r\n<r><a id=\"x&amp;1\" b=\"2\" c=\"3\"><b/>t&lt;1</a>"
        "<n>a <![CDATA[<raw>]]> tail</n><c:d/e>x</c:d/e></r>";
    const std::string before = text;
    rt::ObjPtr<XMLElement> a, n, odd;
    rt::ObjPtr<XMLProperties> attributes;
    {
        auto doc = Loaded(text);
        a = doc->Root->Children()->Item(rt::Variant("a"));
        n = doc->Root->Children()->Item(rt::Variant("n"));
        odd = doc->Root->Children()->Item(rt::Variant(int32_t(3)));
        attributes = a->Properties();
        ASSERT_TRUE(a && n && odd);
    }
    EXPECT_EQ(text, before);  // the caller's text is not the copy that is decoded
    EXPECT_EQ(a->Name(), "a");
    EXPECT_EQ(a->Text(), "t<1");
    EXPECT_EQ(attributes->Item(rt::Variant("ID"))->Value(), "x&1");
    EXPECT_EQ(attributes->Item(rt::Variant(int32_t(3)))->Name(), "c");
    EXPECT_EQ(n->Text(), "<raw> tail");
    EXPECT_EQ(odd->Name(), "c:de");
    EXPECT_FALSE(a->Parent());

    a->SetName("renamed");
    attributes->Item(rt::Variant("b"))->SetValue("two");
    a = nullptr;
    EXPECT_EQ(attributes->Item(rt::Variant("b"))->Value(), "two");
    EXPECT_EQ(attributes->Item(rt::Variant("c"))->Value(), "3");
    EXPECT_EQ(n->Save(), "<n><![CDATA[<raw> tail]]></n>\r\n");
}

TEST(XmlDocument, LoadingTheSameTextTwiceReadsTheSameTree) {
    const std::string text = "<?xml version=\"1.0\"?><r a=\"&lt;&#x41;\"><e>&amp;&amp;</e><e>&Uuml;x</e></r>";
    auto first = Loaded(text);
    auto second = Loaded(text);
    EXPECT_EQ(first->Save(), second->Save());
    EXPECT_EQ(first->Root->Properties()->Item(rt::Variant("a"))->Value(), "<A");
    EXPECT_EQ(second->Root->Children()->Item(rt::Variant(int32_t(2)))->Text(), "uumlx");
}

// The plain declaration ends where the reader ends it and is dropped as it drops any declaration: a
// document reads the same after it as after the same declaration written another way.
TEST(XmlDocument, PlainDeclarationReadsAsTheReaderReadsIt) {
    const std::string plain = "<?xml version=\"1.0\"?>";
    for (const char* after : {"\r\n<a>1</a>", "<!--c-->\r\n<a x=\"1\"/>", "", "\r\n", plain.c_str(),
                              "<?xml version=\"1.0\"?>\r\n<b><c/></b>", "\r\n<?other x?>\r\n<r>t</r>",
                              "?>\r\n<d/>", "<", "\r\n<!-- c -->"}) {
        SCOPED_TRACE(after);
        const std::string rest = std::string(after);
        auto e = rt::New<XMLElement>();
        EXPECT_EQ(e->Parse(plain.substr(1) + rest, 1), static_cast<int32_t>(plain.size() - 1));
        EXPECT_EQ(e->TagType(), 3);
        for (bool flag : {false, true}) {
            modXMLParser::OldFormat = flag;
            auto fast = Loaded(plain + rest);
            const bool fastFormat = modXMLParser::OldFormat;
            modXMLParser::OldFormat = flag;
            auto other = Loaded("<?xml version=\"1.0\" ?>" + rest);
            EXPECT_EQ(fastFormat, modXMLParser::OldFormat);
            EXPECT_EQ(fast->Root->Name(), other->Root->Name());
            EXPECT_EQ(fast->Root->TagType(), other->Root->TagType());
            EXPECT_EQ(fast->Comments()->Count(), other->Comments()->Count());
            if (!fast->Root->Name().empty()) {
                EXPECT_EQ(fast->Save(), other->Save());
            }
        }
    }
}
