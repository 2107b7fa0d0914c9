// Failures inside the model are handed to orbalt.Error with module, procedure, line and context, and give
// up with 65535.
#include <gtest/gtest.h>

#include "XmlFixture.h"
#include "xml/modXMLParser.h"

// Lets the tests call the document's RaiseFormattedError directly, passing the message and values
// straight through to it.
struct XMLDocumentTestAccess {
    static void Raise(XMLDocument& doc, int32_t number, std::string message,
                      std::vector<rt::Variant> values) {
        doc.RaiseFormattedError(number, std::move(message), values);
    }
};

namespace {

using XmlTrap = xmltest::TrapFixture;

// Runs body and returns the number of the rt::Error it throws, or 0 when it returns normally;
// exceptions of other types pass through.
int32_t ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

// Each recorded report lists the error number at index 0, the module at 2, the procedure at 3, the
// line at 5, the context dump at 6 and the version at 7. A name differing only in letter case
// counts as a repeat.
TEST_F(XmlTrap, RepeatedAttributeIsReportedByAddPropertyAndGivesUp) {
    auto e = rt::New<XMLElement>();
    e->SetName("e");
    e->AddProperty("id", "1");
    EXPECT_EQ(ErrorOf([&] { e->AddProperty("ID", "2"); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "457");
    EXPECT_EQ(calls[0][1], "KesmoTessity");
    EXPECT_EQ(calls[0][2], "XMLElement");
    EXPECT_EQ(calls[0][3], "AddProperty");
    EXPECT_EQ(calls[0][5], "2020");
    const std::string& context = calls[0][6];
    EXPECT_NE(context.find("<LocalVariables>\r\n    <p>{XMLProperty}</p>\r\n</LocalVariables>"),
              std::string::npos);
    EXPECT_NE(context.find("    <mName>e</mName>\r\n"), std::string::npos);
    EXPECT_NE(context.find("<GlobalVariables>\r\n    <OldFormat>"), std::string::npos);
    EXPECT_NE(context.find("<Parameters>\r\n    <Name>ID</Name>\r\n    <Value>2</Value>\r\n</Parameters>"),
              std::string::npos);
    EXPECT_EQ(calls[0][7], "1.0.10");
    // The failed add leaves the collection as it was: only the first attribute stays.
    EXPECT_EQ(e->Properties()->Count(), 1);
}

TEST_F(XmlTrap, RetryNextReturnsTheAttributeThatBelongsToNoElement) {
    // With the answer RetryNext, AddProperty still reports once but returns the new attribute
    // instead of giving up, without filing it.
    Answers("RetryNext");
    auto e = rt::New<XMLElement>();
    e->AddProperty("a", "1");
    auto p = e->AddProperty("A", "2");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Value(), "2");
    EXPECT_EQ(e->Properties()->Item(rt::Variant("a"))->Value(), "1");
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(XmlTrap, ReaderDropsRepeatedAttributesWithoutReport) {
    // Reading attributes does not pass through the reporting AddProperty, so a case-only repeat is
    // dropped with no report.
    auto doc = xmltest::Loaded("<r a=\"1\" A=\"2\"><c/></r>");
    EXPECT_EQ(doc->Root->Properties()->Count(), 1);
    EXPECT_EQ(doc->Root->Children()->Count(), 1);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(XmlTrap, RemovingAnAbsentChildIsReportedByTheCollection) {
    auto list = rt::New<XMLElements>();
    EXPECT_EQ(ErrorOf([&] { list->Remove(rt::Variant("x")); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "5");
    EXPECT_EQ(calls[0][2], "XMLElements");
    EXPECT_EQ(calls[0][3], "Remove");
    EXPECT_EQ(calls[0][5], "3005");
    EXPECT_NE(calls[0][6].find("<LocalVariables>\r\n{None}</LocalVariables>"), std::string::npos);
    // Lookups pass over their failures.
    EXPECT_FALSE(list->Item(rt::Variant("x")));
    EXPECT_FALSE(list->Exists("x"));
    EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(XmlTrap, WriterRefusesTextLongerThanTheReaderTakes) {
    // Indentation grows with the depth on every line; the writer stops with "Out of memory" rather than
    // asking for more than a text can hold.
    auto root = rt::New<XMLElement>();
    auto child = root->AddChild("deep", "");
    // With a margin this large, the indentation for the child's line would pass what a text can
    // hold, so Save fails before building it.
    modXMLParser::Indent = 0x7FFFFFF0;
    EXPECT_EQ(ErrorOf([&] { child->Save(); }), 65535);
    // Reported where the line was to be written, then by the writer's walk that called it.
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "7");
    EXPECT_EQ(calls[0][3], "Save");
    EXPECT_EQ(calls[0][5], "1840");
    EXPECT_EQ(calls[1][0], "65535");
    EXPECT_EQ(calls[1][5], "1805");
    // Once the margin is back at 0, the same element writes normally, so the failure left nothing
    // behind in it.
    modXMLParser::Indent = 0;
    EXPECT_EQ(child->Save(), "<deep/>\r\n");
}

TEST_F(XmlTrap, SavingADocumentWithoutRootReportsThenTheCallerGivesUp) {
    auto doc = rt::New<XMLDocument>();
    // With no root, Save reports error 91, and the context dump shows Root as Nothing.
    doc->Root = nullptr;
    EXPECT_EQ(ErrorOf([&] { doc->Save(); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "91");
    EXPECT_EQ(calls[0][2], "XMLDocument");
    EXPECT_EQ(calls[0][3], "Save");
    EXPECT_EQ(calls[0][5], "1380");
    EXPECT_NE(calls[0][6].find("<Root>{Nothing}</Root>"), std::string::npos);
}

TEST_F(XmlTrap, RaiseFormattedErrorFillsPlaceholdersFromTheHighest) {
    auto doc = rt::New<XMLDocument>();
    auto caught = [&](int32_t number, std::string message, std::vector<rt::Variant> values) {
        try {
            XMLDocumentTestAccess::Raise(*doc, number, std::move(message), std::move(values));
        } catch (const rt::Error& e) {
            return e;
        }
        return rt::Error();
    };
    // Each %n is replaced by the n-th value, counted from 1.
    auto two = caught(1000, "%1 of %2", {rt::Variant(int32_t(3)), rt::Variant(int32_t(5))});
    EXPECT_EQ(two.Number(), 1000);
    EXPECT_EQ(two.Description(), "3 of 5");
    EXPECT_EQ(two.Source(), "Tessity.XMLDocument");

    std::vector<rt::Variant> ten;
    for (int i = 1; i <= 10; ++i) ten.emplace_back("v" + std::to_string(i));
    // Filling %10 before %1 keeps "%10" whole; with ten values the result is "v10|v1".
    EXPECT_EQ(caught(1001, "%10|%1", ten).Description(), "v10|v1");
    // An empty message with no values takes the runtime's standard text for that number.
    EXPECT_EQ(caught(9, "", {}).Description(), rt::ErrorText(9));

    try {
        throw rt::Error(13, "Type mismatch", "elsewhere");
    } catch (...) {
        // Called with number 0 while an error is being handled, it raises that error's number and
        // description again, under the document's own source.
        auto again = caught(0, "ignored", {});
        EXPECT_EQ(again.Number(), 13);
        EXPECT_EQ(again.Description(), "Type mismatch");
        EXPECT_EQ(again.Source(), "Tessity.XMLDocument");
    }
}

TEST_F(XmlTrap, ModuleDumpListsOldFormatThenIndent) {
    modXMLParser::OldFormat = true;
    modXMLParser::Indent = 0;
    // Lists OldFormat before Indent, each on its own line indented four spaces and ended by CRLF,
    // with true written as True.
    EXPECT_EQ(modXMLParser::qltDumpMembers(),
              "    <OldFormat>True</OldFormat>\r\n    <Indent>0</Indent>\r\n");
}
