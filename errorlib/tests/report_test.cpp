// The report builder and the diagnosis client on their own, without any window: the report text from a
// report value, the request's items, a request to a loopback service, the answer's field block, saved pages.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/ErrorReport.h"
#include "errorlib/modMain.h"
#include "errorlib/modStartup.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>
#include <rt/DateTime.h>
#include <rt/DateTimeTestHooks.h>
#include <rt/Error.h>
#include <windows.h>

#include "errorlib/tests/Service.h"
#include "errorlib/tests/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using modMain::LS;

namespace {

const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";

// A private registry and data home per test, and the library's messages recorded.
class Report : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = drive::UseTestFolder("orbalt-report");
        modStartup::SetMessageSink(
            [this](const std::string& Text, const std::string&, uint32_t) { boxes.push_back(Text); });
        rt::SetClockForTesting([] { return std::chrono::system_clock::from_time_t(1780000000); });
        report.ProjectName = "Marlop";
        report.Version = "1.0.15";
        report.Module = "frmMarlop";
        report.Routine = "CheckProducts";
        report.LineNumber = 365;
        report.ErrorNumber = -91;
        report.Description = "Object variable not set";
        report.Context = "<Variables>\r\n    <a>1</a>\r\n</Variables>\r\n";
        report.RootKey = kKey;
    }
    void TearDown() override {
        modStartup::SetMessageSink(nullptr);
        rt::SetClockForTesting(nullptr);
        DiagnosisClient::Current().Drop();
        fs::remove_all(dir);
    }
    // The builder run as one statement stretch of a procedure of the library.
    void Build() {
        QLT_TRAP(10, "Error", "ErrorHandler", QLT_NONE, QLT_NONE, QLT_NONE);
        orbalt::BuildReport(report, qltTrap_);
    }
    fs::path dir;
    ErrorReport report;
    std::vector<std::string> boxes;
};

TEST_F(Report, TheTextHoldsTheDetailsContextAndPlatform) {
    Build();
    EXPECT_EQ(report.ErrorText, ExpectedReport(-91));
    EXPECT_EQ(report.PlatformName, "Windows NT");
    EXPECT_NE(report.ErrorText.find("<Version>" + std::to_string(report.OsMajor) + "." +
                                    std::to_string(report.OsMinor) + "</Version>"),
              std::string::npos);
    EXPECT_EQ(report.DLLVersionsList, "");
    EXPECT_EQ(orbalt::ReportID(report), "Marlop_1.0.15_frmMarlop_CheckProducts_365_-91");
}

// Values and context lines as the text carries them, and the DLL versions list beside it.
TEST_F(Report, ValuesContextAndFileVersionsTable) {
    struct Case {
        const char* name;
        std::string description, context, dlls;
        std::vector<std::string> inText, notInText;
        std::string list;
    } cases[] = {
        {"markup in a value is escaped",
         "a < b & \"c\"",
         "x",
         "",
         {"<Description>a &lt; b &amp; \"c\"</Description>"},
         {"<DLLVersions>"},
         ""},
        {"a context end marker is split, bad bytes replaced, empty lines kept",
         "d",
         "<L>a]]>b</L>\r\n\r\n<M>\x01\xff</M>",
         "",
         {"<![CDATA[<L>a]]]]><![CDATA[>b</L>\r\n    \r\n    <M>\xEF\xBF\xBD\xEF\xBF\xBD</M>]]>"},
         {},
         ""},
        {"an empty context gives an empty element", "d", "", "", {"  <Context>\r\n  </Context>\r\n"}, {}, ""},
        {"files up to the first empty entry",
         "d",
         "x",
         "/no/a.so,,/no/b.so",
         {"<DLLVersions>\r\n    <File Name=\"/no/a.so\"></File>\r\n  </DLLVersions>\r\n"},
         {"b.so"},
         "/no/a.so="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMachine(kKey, "DLLVersions", c.dlls);
        report.Description = c.description;
        report.Context = c.context;
        Build();
        for (const std::string& part : c.inText)
            EXPECT_NE(report.ErrorText.find(part), std::string::npos) << part;
        for (const std::string& part : c.notInText) EXPECT_EQ(report.ErrorText.find(part), std::string::npos);
        EXPECT_EQ(report.DLLVersionsList, c.list);
    }
}

// A failed statement of the builder is reported as a statement of the procedure that runs it.
TEST_F(Report, AFailureIsReportedAtTheBuildersStatement) {
    rt::SetClockForTesting(
        []() -> std::chrono::system_clock::time_point { throw rt::Error(7, "Out of memory"); });
    try {
        Build();
        FAIL() << "no error raised";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 65535);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Error number 7, 'Out of memory' in module 'Error', block 'ErrorHandler', line "
                            "number 315."),
              std::string::npos)
        << boxes[0];
}

// The request's items: the error's eight, the report's six, then the user's eight once per error.
TEST_F(Report, TheRequestCarriesItsItemsInOrderAndTheUsersOncePerError) {
    DiagnosisClient& client = DiagnosisClient::Current();
    client.AddErrorItems(report);  // no request yet: nothing happens
    EXPECT_FALSE(client.HasRequest());
    Build();
    client.Start(report);
    client.AddErrorItems(report);
    client.ResetForNewError();
    modMain::gFullName = "Ann";
    client.Prepare(false);
    client.Prepare(true);
    std::vector<std::string> items = client.Items();
    ASSERT_EQ(items.size(), 22u);
    const std::vector<std::string> names = {
        "ProjectName:Marlop",   "ProjectVersion:1.0.15", "Module:frmMarlop",  "Routine:CheckProducts",
        "LineNumber:365",       "ErrorNumber:-91",       "ErrorDescription:", "Context:<Variables>",
        "DLLVersions:",         "OS_Name:Windows NT",    "OS_Version:",       "OS_Build:",
        "UserLoginName:",       "XML:<ErrorDetail>",     "UserFullName:Ann",  "UserEmailAddress:",
        "UserNotes:",           "ProxyServer:",          "ProxyPort:80",      "UseProxy:",
        "CustomProxySettings:", "IsRefresh:False"};
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(items[i].rfind(names[i], 0), 0u) << i << ": " << items[i];
    client.Drop();
    EXPECT_FALSE(client.HasRequest());
    EXPECT_TRUE(client.Items().empty());
}

TEST_F(Report, TheClientAsksTheServiceAndSaysWhyWhenItCannot) {
    Service service("end error response -->\r\n");
    DiagnosisClient& client = DiagnosisClient::Current();
    client.Start(report);
    client.Prepare(false);
    EXPECT_EQ(client.Fetch(service.URL()), "end error response -->\r\n");
    EXPECT_EQ(client.LastError(), "");
    ASSERT_EQ(service.bodies.size(), 1u);
    EXPECT_EQ(service.bodies[0].rfind("ProjectName=Marlop&", 0), 0u);
    // Nobody listening on the port any more.
    const std::string gone = service.URL();
    service.server.stop();
    client.Fetch(gone);
    EXPECT_NE(client.LastError(), "");
}

// The header of a new diagnosis names the maker; without a name (or with blanks alone) the sentence reads
// whole without one. A refresh says the diagnosis is current, whatever the name.
TEST_F(Report, TheNewDiagnosisHeaderReadsWithAndWithoutAMakersName) {
    Service service("<!--\r\nend error response -->\r\n");
    report.WebHelpURL = service.URL();
    struct Case {
        const char* name;
        bool refresh;
        const char* header;
    } const cases[] = {
        {"Kesmo Software", false,
         "The error details have now been logged with Kesmo Software.  The error diagnosis is described "
         "below."},
        {"", false, "The error details have now been logged.  The error diagnosis is described below."},
        {"  ", false, "The error details have now been logged.  The error diagnosis is described below."},
        {"", true, "This diagnosis is current."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("maker \"") + c.name + "\"" + (c.refresh ? ", refresh" : ""));
        report.ManufacturerName = c.name;
        report.IsRefresh = c.refresh;
        DiagnosisClient& client = DiagnosisClient::Current();
        client.Start(report);
        ASSERT_TRUE(client.Diagnose(report, ""));
        EXPECT_EQ(client.View.Header, c.header);
    }
}

// A saved page reads back as lines, each ending in CR LF; a lone LF stays inside its line.
TEST_F(Report, ASavedPageReadsBackAsLines) {
    struct Case {
        std::string file, lines;
    } cases[] = {{"", ""},
                 {"a", "a\r\n"},
                 {"a\r\nb\r\n", "a\r\nb\r\n"},
                 {"a\rb", "a\r\nb\r\n"},
                 {"a\nb", "a\nb\r\n"},
                 {"\r\n\r\n", "\r\n\r\n"}};
    const std::string path = orbalt::SavedPagePath("Marlop_1.0.15_x");
    ASSERT_NE(path, "");
    std::string lines = "untouched";
    EXPECT_FALSE(orbalt::ReadSavedPage(path, lines));
    EXPECT_EQ(lines, "untouched");
    for (const Case& c : cases) {
        ASSERT_TRUE(orbalt::WriteSavedPage(path, c.file));
        ASSERT_TRUE(orbalt::ReadSavedPage(path, lines));
        EXPECT_EQ(lines, c.lines) << c.file;
    }
}

// The diagnosis answer's field block, one answer per row: the fields in their order, the history,
// resolution and fix rows, the three link places, the markers and the header.
namespace {

const std::string kNoHistory = "No other users have as yet reported this specific error";
const std::string kNoResolution = "No resolution information is available at this time";
const std::string kNoFix = "No fix is available at this time";
const std::string kFix = "https://fix.kesmo.test/a?b=c:d";
const DiagnosisContext kAnswerContext{"/saved/E1.html", "https://notify.kesmo.test/n", "me@home.test", false};
struct AnswerLink {
    int text;  // string table id of the caption, 0 for an empty place
    std::string target;
};
struct AnswerCase {
    const char* name;
    std::string page;
    bool offerRetry;
    bool accepted;
    // The rest is the view of an answer that tells nothing: no history, resolution or fix, the notice
    // link without incident, no action, the header as given.
    std::string history = kNoHistory, resolution = kNoResolution;
    bool fixRow = true;
    std::vector<AnswerLink> links = {
        {168, NotificationLink(kAnswerContext.NotificationURL, "", kAnswerContext.EmailAddress)}};
    std::string action = "";
    bool hasAction = false;
    std::string header = "H";
};

// Each answer read with header "H" gives the row's view.
void ExpectViews(const std::vector<AnswerCase>& cases) {
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        DiagnosisContext here = kAnswerContext;
        here.OfferRetry = c.offerRetry;
        const DiagnosisView v = ParseDiagnosisAnswer(c.page, here, "H");
        EXPECT_EQ(v.EndSeen, c.accepted);
        EXPECT_EQ(v.ReportedBefore, c.history);
        EXPECT_EQ(v.ResolutionAvailable, c.resolution);
        EXPECT_EQ(v.FixRowVisible, c.fixRow);
        EXPECT_EQ(v.FixAvailable, kNoFix);
        for (size_t i = 0; i < v.Links.size(); ++i) {
            SCOPED_TRACE(i);
            if (i < c.links.size()) {
                EXPECT_TRUE(v.Links[i].Visible);
                EXPECT_EQ(v.Links[i].Caption, LS(c.links[i].text));
                EXPECT_EQ(v.Links[i].Target, c.links[i].target);
            } else {
                EXPECT_FALSE(v.Links[i].Visible);
            }
        }
        EXPECT_EQ(v.ActionHeaderVisible, !c.links.empty());
        EXPECT_EQ(v.Action, c.action);
        EXPECT_EQ(v.HasAction, c.hasAction);
        EXPECT_EQ(v.Header, c.header);
    }
}

}  // namespace

// The end marker, compared whole and case blind, and where reading stops.
TEST(DiagnosisAnswer, MarkersAreWholeLinesAndEndTheFields) {
    ExpectViews({
        {"no end marker: rejected", "<!--\r\nrepeatincident:True\r\n", false, false, LS(158)},
        {"markers compared whole, case blind", "<!--\r\nEND ERROR RESPONSE -->\r\n", false, true},
        {"a blank around the marker is no marker", "end error response --> \r\n", false, false},
        {"reading stops at the detail page and at the first empty line",
         "end error response -->\r\n<!-- Start Detail Page -->\r\nrepeatincident:True\r\n", false, true},
        {"fields after an empty line are not read", "end error response -->\r\n\r\nrepeatincident:True\r\n",
         false, true},
        {"names keep their blanks; unknown names and lines without colon are ignored",
         "<!--\r\n repeatincident:True\r\narticleid:12\r\nrepeatincident\r\nend error response -->\r\n",
         false, true},
    });
}

// The history row and the article links of a repeated or known incident.
TEST(DiagnosisAnswer, HistoryRowAndArticleLinks) {
    const std::string notify =
        NotificationLink(kAnswerContext.NotificationURL, "77", kAnswerContext.EmailAddress);
    ExpectViews({
        {"repeat then article: history 158, article link",
         "IncidentID:77\r\nrepeatincident:True\r\narticlefound:yes\r\nend error response -->\r\n",
         false,
         true,
         LS(158),
         kNoResolution,
         true,
         {{159, "/saved/E1.html"}, {168, notify}}},
        {"article before repeat: history 160 then 158",
         "incidentid:77\r\narticlefound:1\r\nend error response -->\r\nrepeatincident:True\r\n",
         false,
         true,
         LS(158),
         kNoResolution,
         true,
         {{159, "/saved/E1.html"}, {168, notify}}},
        {"article only: history 160",
         "incidentid:77\r\nArticleFound:x\r\nend error response -->\r\n",
         false,
         true,
         LS(160),
         kNoResolution,
         true,
         {{159, "/saved/E1.html"}, {168, notify}}},
        {"articlefound False does nothing; values are case exact",
         "incidentid:77\r\narticlefound:False\r\nrepeatincident:true\r\nend error response -->\r\n",
         false,
         true,
         kNoHistory,
         kNoResolution,
         true,
         {{168, notify}}},
    });
}

// The fix and resolution rows, the fix link, and the three link places.
TEST(DiagnosisAnswer, FixAndResolutionRowsAndTheThreeLinkPlaces) {
    ExpectViews({
        {"fix: history 161, fix link, resolution 167, no fix row",
         "isfixavailable:True\r\nfixurl:" + kFix + "\r\nend error response -->\r\n",
         false,
         true,
         LS(161),
         LS(167),
         false,
         {{163, kFix}}},
        {"fix address before the fix flag is ignored",
         "fixurl:" + kFix + "\r\nisfixavailable:True\r\nend error response -->\r\n",
         false,
         true,
         kNoHistory,
         LS(167),
         false,
         {}},
        {"a fix address that is no web address is not offered",
         "isfixavailable:True\r\nfixurl:file:///etc/passwd\r\nend error response -->\r\n",
         false,
         true,
         kNoHistory,
         LS(167),
         false,
         {}},
        {"resolution: history 164, resolution 165, no fix row",
         "isresolutionavailable:True\r\nend error response -->\r\n",
         false,
         true,
         LS(164),
         LS(165),
         false,
         {}},
        {"resolution after a fix keeps the fix's history",
         "isfixavailable:True\r\nfixurl:" + kFix +
             "\r\nisresolutionavailable:True\r\nend error response -->\r\n",
         false,
         true,
         LS(161),
         LS(167),
         false,
         {{163, kFix}}},
        {"all three link places, the fourth dropped",
         "repeatincident:True\r\narticlefound:1\r\nisfixavailable:True\r\nfixurl:" + kFix +
             "\r\narticlefound:2\r\narticlefound:3\r\nend error response -->\r\n",
         false,
         true,
         LS(158),
         LS(167),
         false,
         {{159, "/saved/E1.html"}, {163, kFix}, {159, "/saved/E1.html"}}},
    });
}

// The action the answer asks for and the header's retry advice.
TEST(DiagnosisAnswer, ActionAndHeader) {
    ExpectViews({
        {"action Retry with the retry offer adds the advice",
         "action:Retry\r\nend error response -->\r\n",
         true,
         true,
         kNoHistory,
         kNoResolution,
         true,
         {{168, NotificationLink(kAnswerContext.NotificationURL, "", kAnswerContext.EmailAddress)}},
         "Retry",
         true,
         "H\r\n\r\n" + LS(166)},
        {"action Retry without the offer; the last action wins",
         "action:Retry\r\naction:Cancel\r\nend error response -->\r\n",
         false,
         true,
         kNoHistory,
         kNoResolution,
         true,
         {{168, NotificationLink(kAnswerContext.NotificationURL, "", kAnswerContext.EmailAddress)}},
         "Cancel",
         true},
    });
}

// What a window's label is given of a value: the value, or its start cut before a UTF-8 sequence and "...".
TEST(ShownPart, KeepsShortValuesAndCutsLongOnesAtACharacter) {
    struct Case {
        std::string value;
        size_t limit;
        std::string shown;
    } cases[] = {{"", 4, ""},
                 {"abcd", 4, "abcd"},
                 {"abcde", 4, "abcd..."},
                 {"ab\xC3\xA9z", 3, "ab..."},
                 {"ab\xE2\x82\xACz", 4, "ab..."},
                 {std::string(1 << 20, 'x'), 1024, std::string(1024, 'x') + "..."}};
    for (const Case& c : cases) EXPECT_EQ(orbalt::ShownPart(c.value, c.limit), c.shown) << c.value.size();
}

}  // namespace
