// The engine of the upgrade-check library's build: form body, error texts, status patterns and verbs.
#include "http/Transfer.h"

#include "HttpTestSupport.h"

using namespace httptest;

namespace {

class TransferTest : public HttpTest {
  protected:
    rt::ObjPtr<Transfer> t = rt::New<Transfer>();
};

TEST_F(TransferTest, PostDataEncodesValuesAndKeepsNames) {
    const struct {
        std::vector<const char*> items;
        const char* body;
    } cases[] = {
        {{}, ""},
        {{"ProjectName:Ab 1.0"}, "ProjectName=Ab%20%31%2E%30"},
        {{"ProjectName:Ab 1.0", "LineNumber:25"}, "ProjectName=Ab%20%31%2E%30&LineNumber=%32%35"},
        {{"abc"}, "Unknown=abc"},
        {{"Context:a:b=c&d"}, "Context=a%3Ab=c%26d"},
        {{":x"}, "=x"},
        {{"Empty:"}, "Empty="},
        {{"My Name&Co:v"}, "My Name&Co=v"},
        {{"UserNotes:Caf\xC3\xA9 [x]_y"}, "UserNotes=Caf%C3%A9%20[x]_y"},
    };
    for (const auto& c : cases) {
        t->Reset();
        for (const char* item : c.items) t->PostItems->Add(rt::Variant(item));
        EXPECT_EQ(t->PostData(), c.body);
    }
    EXPECT_EQ(t->StatusCode, 0);
    EXPECT_EQ(t->StatusText, "");
}

TEST_F(TransferTest, EncodeStringPassesLettersAndEqualsOnly) {
    const struct {
        std::string source;
        const char* encoded;
    } cases[] = {
        {"AZaz=[\\]^_`", "AZaz=[\\]^_`"},
        {"0 9", "%30%20%39"},
        {"-.&+:~{@", "%2D%2E%26%2B%3A%7E%7B%40"},
        {std::string("\n\t\0", 3), "%0A%09%00"},
        {"\xFF", "%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(t->EncodeString(c.source), c.encoded);
}

TEST_F(TransferTest, TranslateErrorCodeKnowsTheWinInetNumbers) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {12001, "No more handles could be generated at this time"},
        {12002, "The request has timed out."},
        {12011, "The request option can not be set, only queried. "},
        {12029, "The attempt to connect to the server failed."},
        {12031, "The connection with the server has been reset."},
        {12036, "The request failed because the handle already exists."},
        {12032, "Error details not available."},
        {12033, "Error details not available."},
        {12035, "Error details not available."},
        {12045, "Error details not available."},
        {0, "Error details not available."},
        {404, "Error details not available."},
    };
    for (const auto& c : cases) EXPECT_EQ(t->TranslateErrorCode(c.code), c.text) << c.code;
}

// The pattern is matched against the status as decimal text; the body is read only on a match.
TEST_F(TransferTest, TheStatusPatternDecidesWhetherTheBodyIsRead) {
    HttplibServer<> http;
    http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    http.server.Get(
        "/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
    const int port = http.start();

    EXPECT_FALSE(t->GetURL(Url(port, "/missing"), 0, "2*"));
    EXPECT_EQ(t->StatusCode, 404);
    EXPECT_EQ(t->StatusText, "Not Found");
    EXPECT_TRUE(t->Buffer.IsEmpty());
    EXPECT_TRUE(t->GetURL(Url(port, "/missing"), 0, "4#[0-4]"));
    EXPECT_EQ(t->Buffer.AsString(), "not here");

    EXPECT_TRUE(t->GetURL(Url(port, "/empty"), 0, "2*"));
    EXPECT_EQ(t->Buffer.AsString(), "");
    EXPECT_TRUE(t->GetURL(Url(port, "/empty"), 1, "2*"));
    ASSERT_TRUE(t->Buffer.IsArray());
    EXPECT_EQ(t->Buffer.AsArray().UBound(), -1);

    // A failure never matches, whatever the pattern.
    EXPECT_FALSE(t->GetURL(Url(ClosedPort(), "/"), 0, "*"));
    EXPECT_EQ(t->StatusCode, -1);
    EXPECT_EQ(t->StatusText, "The attempt to connect to the server failed.");
    t->TerminateSession();
}

TEST_F(TransferTest, RequestMethodChoosesTheVerb) {
    RawServer raw(RawServer::answer(Ok("done")));
    t->InitialiseSession();
    t->RequestMethod = 2;
    EXPECT_TRUE(t->GetURL(Url(raw.port(), "/post"), 0, "2*"));
    t->RequestMethod = 3;
    EXPECT_TRUE(t->GetURL(Url(raw.port(), "/put"), 0, "2*"));
    t->TerminateSession();
    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(RequestLine(requests[0]), "POST /post HTTP/1.0");
    EXPECT_NE(requests[0].find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(requests[0]), "");
    EXPECT_EQ(RequestLine(requests[1]), "PUT /put HTTP/1.0");
    EXPECT_EQ(requests[1].find("Content-Type"), std::string::npos);
    EXPECT_EQ(BodyOf(requests[1]), "");
}

// After a fetch no connection or request handle is left, and the dump never shows a password.
TEST_F(TransferTest, AFetchLeavesNoHandleAndTheDumpHidesThePassword) {
    RawServer raw(RawServer::answer(Ok("ok")));
    EXPECT_TRUE(t->GetURL(Url(raw.port(), "/Login?User=Ann&Password=Secret&x=1"), 0, "2*"));
    const std::string dump = t->qltDumpMembers();
    EXPECT_NE(dump.find("    <hInternetConnect>0</hInternetConnect>\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    <hHttpOpenRequest>0</hHttpOpenRequest>\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    <Host>127.0.0.1</Host>\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    <Object>Login?User=Ann&Password=&x=1</Object>\r\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Secret"), std::string::npos) << dump;
    t->TerminateSession();
    EXPECT_NE(t->qltDumpMembers().find("    <hInternetSession>0</hInternetSession>\r\n"), std::string::npos);
}

TEST(BlankPassword, LeavesOnlyThePasswordValueOut) {
    EXPECT_EQ(BlankPassword("http://h/p?user=a&password=b&c=d"), "http://h/p?user=a&password=&c=d");
    EXPECT_EQ(BlankPassword("http://h/p?PASSWORD=b"), "http://h/p?PASSWORD=");
    EXPECT_EQ(BlankPassword("http://h/password=b"), "http://h/password=b");
    EXPECT_EQ(BlankPassword("http://h/p?passwords=b&&x"), "http://h/p?passwords=b&&x");
}

}  // namespace
