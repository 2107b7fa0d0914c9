// The error reporting library's build: TagClass and TagField in modMain, the statement numbers of that
// library, and failures shown by the library's own failure message (recorded here) instead of handed over.
#include "errortrap/modQuilletSupport.h"
#include "http/HTTPTransfer.h"
#include "http/modTransferSupport.h"

#include <rt/App.h>

#include "HttpTestSupport.h"

using namespace httptest;

RT_DEFINE_APP(.Title = "Kesmo Orbalt", .Major = 1, .Minor = 0, .Revision = 0)

std::string qltComponentGlobals() {
    return {};
}

namespace {
struct Shown {
    std::string module;
    std::string procedure;
    int32_t line;
    int32_t number;
    std::string description;
};
std::vector<Shown> gShown;
}  // namespace

// What the library's failure message would show, then the raise of 65535 that keeps the description.
void qltLibraryFailure(const char* Module, const char* Procedure, int32_t Line, const rt::Error& Failure) {
    gShown.push_back({Module, Procedure, Line, Failure.Number(), Failure.Description()});
    throw rt::Error(rt::errAlreadyReported, Failure.Description(), Failure.Source());
}

namespace {

class OrbaltBuildTest : public HttpTest {
  protected:
    void SetUp() override {
        HttpTest::SetUp();
        gShown.clear();
    }
    rt::ObjPtr<HTTPTransfer> h = rt::New<HTTPTransfer>();
};

TEST_F(OrbaltBuildTest, TheSplittingFunctionsLiveInModMain) {
    EXPECT_EQ(modMain::TagClass("known:issue:yes"), "known");
    EXPECT_EQ(modMain::TagField("known:issue:yes"), "issue:yes");
    EXPECT_EQ(modMain::TagClass("no colon"), "Unknown");
}

TEST_F(OrbaltBuildTest, PostsTheDiagnosisFormWithTheLibrarysAgent) {
    RawServer raw(RawServer::answer(Ok("Known:1\r\n")));
    h->PostItems()->Add(rt::Variant("ErrorNumber:11"));
    h->PostItems()->Add(rt::Variant("UserName:Ann Lee"));
    h->SetTimeOut(60);
    EXPECT_EQ(h->GetURLAsString(Url(raw.port(), "/Diagnose.asp")), "Known:1\r\n");
    EXPECT_EQ(h->LastError, "");
    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(RequestLine(requests[0]), "POST /Diagnose.asp HTTP/1.0");
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Kesmo Orbalt 1.0.0\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(requests[0]), "ErrorNumber=%31%31&UserName=Ann%20Lee");
    EXPECT_TRUE(gShown.empty());
}

// Three messages, innermost first; the caller gets 65535 with the session start's description.
TEST_F(OrbaltBuildTest, AFailedSessionStartShowsThreeMessages) {
    h->LastError = "before";
    BreakSessionStart(*h);
    try {
        h->GetURLAsString("http://127.0.0.1/diagnose");
        ADD_FAILURE() << "no error raised";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 65535);
        EXPECT_EQ(e.Description(), "InternetOpen call failed, error 87");
    }
    EXPECT_EQ(h->LastError, "before");
    ASSERT_EQ(gShown.size(), 3u);
    EXPECT_EQ(gShown[0].module + "." + gShown[0].procedure, "Transfer.InitialiseSession");
    EXPECT_EQ(gShown[0].number, -2147219503);
    EXPECT_EQ(gShown[0].line, 5460);
    EXPECT_EQ(gShown[1].module + "." + gShown[1].procedure, "HTTPTransfer.OpenSession");
    EXPECT_EQ(gShown[1].number, 65535);
    EXPECT_EQ(gShown[2].module + "." + gShown[2].procedure, "HTTPTransfer.GetURLAsString");
    EXPECT_EQ(gShown[2].number, 65535);
    for (const auto& shown : gShown) {
        EXPECT_GT(shown.line, 4885);  // after the Registry class
        EXPECT_LT(shown.line, 6925);  // before frmProxy
    }
}

TEST_F(OrbaltBuildTest, APostItemThatIsNotTextFailsTheFetch) {
    RawServer raw(RawServer::answer(Ok("never")));
    h->PostItems()->Add(rt::New<rt::Collection>().ToVariant());
    EXPECT_EQ(h->GetURLAsString(Url(raw.port(), "/p")), "");
    EXPECT_EQ(h->LastError.rfind("Error 65535 ", 0), 0u) << h->LastError;
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].module + "." + gShown[0].procedure, "Transfer.PostData");
    EXPECT_EQ(raw.requests().size(), 0u);
}

}  // namespace
