// The trap of a library-flavoured component: answers, hand-over, context text, rendering, faults.
#include "Recorder.h"
#include "TrapFixture.h"
#include "errorlib/tests/Service.h"

#include <rt/App.h>
#include <rt/Collection.h>
#include <rt/tests/ErrorOf.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

RT_DEFINE_APP(.Title = "Kesmo Trap Test", .Major = 1, .Minor = 0, .Revision = 10)

using modQuilletSupport::qltFormatVariable;
using trapfixture::Sample;

namespace {

class TrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = qlttest::UseRecorder("qlt");
        record = (dir / "record").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void Answers(const char* script) { setenv("KESMO_ERROR_ANSWERS", script, 1); }
    std::vector<std::vector<std::string>> Calls() const { return qlttest::ReadRecord(record); }

    std::filesystem::path dir;
    std::string record;
};

using rttest::ErrorOf;

}  // namespace

TEST_F(TrapTest, RetryRunsTheStatementAgainUntilAnotherAnswer) {
    Answers("Retry|Retry|Cancel");
    auto sample = rt::New<Sample>();
    sample->Failures = 5;
    EXPECT_EQ(ErrorOf([&] { sample->Flaky("x"); }), 65535);
    EXPECT_EQ(sample->Attempts, 1);  // the counting statement is not re-run, only the failing one
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call[0], "5");
        EXPECT_EQ(call[3], "Flaky");
        EXPECT_EQ(call[5], "40");
    }
    EXPECT_EQ(sample->Failures, 2);

    Answers("Retry");
    sample->Failures = 1;
    EXPECT_EQ(sample->Flaky("y"), "y after 2");
}

TEST_F(TrapTest, RetryNextGoesOnAfterTheFailingStatement) {
    Answers("RetryNext");
    auto sample = rt::New<Sample>();
    EXPECT_EQ(sample->Steps(), "ac");
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0][5], "55");
}

// `break` and `continue` inside a trapped statement act on the procedure's own loop or switch, also when
// the statement failed and was run again or gone past.
TEST_F(TrapTest, BreakAndContinueActOnTheProceduresOwnLoop) {
    const struct {
        const char* answer;
        int32_t failures;
        const char* walk;
        const char* choose;
    } cases[] = {
        {"", 0, "12457|8", "a1b2b3a5b6"},
        {"Retry|Retry", 1, "12457|8", "a1b2b3a5b6"},
        {"RetryNext|RetryNext", 1, "1257|8", "a12b3a5b6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::filesystem::remove(record);
        Answers(c.answer);
        auto sample = rt::New<Sample>();
        sample->Failures = c.failures;
        EXPECT_EQ(sample->Walk(10), c.walk);
        sample->Failures = c.failures;
        EXPECT_EQ(sample->Choose(6), c.choose);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 2u * c.failures);
        if (c.failures) {
            EXPECT_EQ(calls[0][5], "195");
            EXPECT_NE(calls[0][6].find("<Item>4</Item>"), std::string::npos);
            EXPECT_EQ(calls[1][5], "215");
        }
    }
}

TEST_F(TrapTest, OtherAnswersGiveUpWith65535AndNoText) {
    for (const char* answer : {"retry", "Cancel", "", "RETRYNEXT", "Retry "}) {
        Answers(answer);
        auto sample = rt::New<Sample>();
        try {
            sample->Divide(1, 0);
            ADD_FAILURE() << "no give-up for answer '" << answer << "'";
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), 65535) << answer;
            EXPECT_EQ(e.Description(), "") << answer;
            EXPECT_EQ(e.Source(), "") << answer;
        }
    }
}

TEST_F(TrapTest, HandOverCarriesTheEightArgumentsAndTheContextLayout) {
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->Divide(7, 0); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& c = calls[0];
    EXPECT_EQ(c[0], "11");
    EXPECT_EQ(c[1], "KesmoTessity");
    EXPECT_EQ(c[2], "Sample");
    EXPECT_EQ(c[3], "Divide");
    EXPECT_EQ(c[4], rt::ErrorText(11));
    EXPECT_EQ(c[5], "20");
    EXPECT_EQ(c[7], "1.0.10");
    const std::string expected =
        "<Variables>\r\n"
        "<LocalVariables>\r\n"
        "    <Result>0</Result>\r\n"
        "    <Note>dividing</Note>\r\n"
        "</LocalVariables>\r\n"
        "<ModuleVariables>\r\n"
        "    <pCount>3</pCount>\r\n"
        "    <pName>probe</pName>\r\n"
        "</ModuleVariables>\r\n"
        "<GlobalVariables>\r\n"
        "    <OldFormat>False</OldFormat>\r\n"
        "    <Indent>2</Indent>\r\n"
        "    <qltComponentID></qltComponentID>\r\n"
        "    <qltHasInitialised>False</qltHasInitialised>\r\n"
        "    <qltErrorNumber>11</qltErrorNumber>\r\n"
        "    <qltErrorDescription>" +
        rt::ErrorText(11) +
        "</qltErrorDescription>\r\n"
        "    <qltErrorLine>20</qltErrorLine>\r\n"
        "    <qltErrorSource>KesmoTessity.Sample</qltErrorSource>\r\n"
        "</GlobalVariables>\r\n"
        "</Variables>\r\n"
        "<Parameters>\r\n"
        "    <Dividend>7</Dividend>\r\n"
        "    <Divisor>0</Divisor>\r\n"
        "</Parameters>";
    EXPECT_EQ(c[6], expected);
}

TEST_F(TrapTest, NoneStandsForEmptyListsWithoutLineEnd) {
    Answers("Cancel");
    auto sample = rt::New<Sample>();
    sample->pCount = -1;
    EXPECT_EQ(ErrorOf([&] { sample->Size(); }), 65535);
    auto c = Calls().at(0);
    EXPECT_NE(c[6].find("<LocalVariables>\r\n{None}</LocalVariables>"), std::string::npos);
    EXPECT_TRUE(c[6].ends_with("<Parameters>\r\n{None}</Parameters>"));
    EXPECT_EQ(c[3], "Size");
}

TEST_F(TrapTest, PropertyReaderAndWriterReportThePropertyName) {
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->SetSize(-4); }), 65535);
    sample->pCount = -1;
    EXPECT_EQ(ErrorOf([&] { sample->Size(); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][3], "Size");
    EXPECT_EQ(calls[1][3], "Size");
    EXPECT_NE(calls[0][6].find("<Value>-4</Value>"), std::string::npos);
}

// Steps run by the trap's `Run` behave each as a statement of its own: a failure reports the step's
// number, "Retry" runs only that step again, "RetryNext" goes on with the next one (also past a step that
// would have left), another answer gives up; a step that leaves ends the writer.
TEST_F(TrapTest, EachStepOfARunIsAStatementOfItsOwn) {
    modQuilletSupport::qltInitialise();
    const struct {
        const char* answer;
        int32_t failAt;
        bool faults;
        int32_t value;
        const char* trail;
        int32_t count;  // pCount afterwards
        int32_t error;  // what leaves the writer, 0 for nothing
    } cases[] = {
        {"", 0, false, 5, "315 320 325 330 Count 335 ", 5, 0},
        {"", 0, false, 3, "315 320 ", 3, 0},  // unchanged: leaves before storing
        {"Retry", 315, false, 5, "315 315 320 325 330 Count 335 ", 5, 0},
        {"Retry", 320, false, 5, "315 320 320 325 330 Count 335 ", 5, 0},
        {"Retry", 320, false, 3, "315 320 320 ", 3, 0},
        {"Retry", 325, false, 5, "315 320 325 325 330 Count 335 ", 5, 0},
        {"Retry", 330, false, 5, "315 320 325 330 330 Count 335 ", 5, 0},
        {"Retry", 335, false, 5, "315 320 325 330 Count 335 335 ", 5, 0},
        {"RetryNext", 315, false, 5, "315 320 325 330 Count 335 ", 5, 0},
        {"RetryNext", 320, false, 3, "315 320 325 330 Count 335 ", 3, 0},
        {"RetryNext", 325, false, 5, "315 320 325 330 Count 335 ", 3, 0},
        {"RetryNext", 330, false, 5, "315 320 325 330 335 ", 5, 0},
        {"RetryNext", 335, false, 5, "315 320 325 330 Count 335 ", 5, 0},
        {"Cancel", 320, false, 5, "315 320 ", 3, 65535},
        {"Cancel", 330, false, 5, "315 320 325 330 ", 5, 65535},
        {"Retry", 325, true, 5, "315 320 325 325 330 Count 335 ", 5, 0},
        {"RetryNext", 330, true, 5, "315 320 325 330 335 ", 5, 0},
    };
    int32_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " at " << c.failAt << (c.faults ? " (fault)" : ""));
        std::filesystem::remove(record);
        // Each case's script differs, so that it starts from its first answer; one failure uses one.
        Answers((std::string(c.answer) + "|case " + std::to_string(++number)).c_str());
        auto sample = rt::New<Sample>();
        sample->FailAt = c.failAt;
        sample->Failures = c.failAt ? 1 : 0;
        sample->Faults = c.faults;
        EXPECT_EQ(ErrorOf([&] { sample->SetCount(c.value); }), c.error);
        EXPECT_EQ(sample->Trail, c.trail);
        EXPECT_EQ(sample->pCount, c.count);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), c.failAt ? 1u : 0u);
        if (!c.failAt) continue;
        EXPECT_EQ(calls[0][0], c.faults ? "10005" : "5");
        EXPECT_EQ(calls[0][3], "Count");
        EXPECT_EQ(calls[0][5], std::to_string(c.failAt));
        EXPECT_NE(calls[0][6].find("<Value>" + std::to_string(c.value) + "</Value>"), std::string::npos);
    }
}

TEST_F(TrapTest, ALibraryFailureIsShownOnceThenUnwindsAs65535) {
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->Outer(0); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "11");
    EXPECT_EQ(calls[0][3], "Divide");
    EXPECT_EQ(calls[1][0], "65535");  // the recorder, like the real library, answers this "Cancel" unasked
    EXPECT_EQ(calls[1][3], "Outer");
    EXPECT_EQ(calls[1][5], "85");
}

TEST_F(TrapTest, AFailureWithoutATailIsReportedByTheCallingStatement) {
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->CallsUntrapped(); }), 65535);
    auto c = Calls().at(0);
    EXPECT_EQ(c[0], "380");
    EXPECT_EQ(c[3], "CallsUntrapped");
    EXPECT_EQ(c[5], "95");
    EXPECT_NE(c[6].find("<qltErrorSource>Test.Sample</qltErrorSource>"), std::string::npos);
}

TEST_F(TrapTest, MissingErrorLibraryClimbsAsTheCreationFailure) {
    setenv("KESMO_REGISTRY_DIR", (dir / "empty").c_str(), 1);
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->Divide(1, 0); }), 429);
    EXPECT_EQ(ErrorOf([&] { sample->Outer(0); }), 429);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TrapTest, ProcessorFaultsBecomeReportedErrorsTwiceInOneProcess) {
    modQuilletSupport::qltInitialise();
    EXPECT_TRUE(modQuilletSupport::qltHasInitialised);
    Answers("RetryNext|RetryNext");
    auto sample = rt::New<Sample>();
    EXPECT_EQ(sample->Fault(nullptr), 1);
    EXPECT_EQ(sample->Fault(nullptr), 1);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& c : calls) {
        EXPECT_EQ(c[0], "10005");
        EXPECT_EQ(c[4], "Access Violation");
        EXPECT_EQ(c[5], "70");
        EXPECT_NE(c[6].find("<qltErrorSource>qltExceptionFilter</qltErrorSource>"), std::string::npos);
        EXPECT_NE(c[6].find("<qltHasInitialised>True</qltHasInitialised>"), std::string::npos);
    }
}

TEST(ExceptionName, TableAndFallback) {
    struct Case {
        DWORD code;
        const char* name;
        int32_t number;
    };
    const Case cases[] = {
        {0xC0000005u, "Access Violation", 10005},       {0xC00000FDu, "Stack Overflow", 10237},
        {0xC0000094u, "Integer Divide By Zero", 10132}, {0x80000003u, "Breakpoint", 10003},
        {0xC000013Au, "Control-C Exit", 10042},         {0xC0000017u, "Unknown (&HC0000017)", 10007},
        {0xE06D7363u, "Unknown (&HE06D7363)", 10099}};
    {
        // No trapped procedure active: the library leaves the fault to the host.
        EXCEPTION_RECORD record{};
        record.ExceptionCode = 0xC0000005u;
        EXCEPTION_POINTERS info{&record, nullptr};
        EXPECT_EQ(modQuilletSupport::qltExceptionFilter(&info), EXCEPTION_CONTINUE_SEARCH);
    }
    QLT_TRAP(0, "Test", "TableAndFallback", QLT_NONE, QLT_NONE, QLT_NONE);
    for (const auto& c : cases) {
        EXPECT_EQ(modQuilletSupport::qltExceptionName(c.code), c.name);
        EXCEPTION_RECORD record{};
        record.ExceptionCode = c.code;
        EXCEPTION_POINTERS info{&record, nullptr};
        try {
            modQuilletSupport::qltExceptionFilter(&info);
            ADD_FAILURE();
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.name);
            EXPECT_EQ(e.Source(), "qltExceptionFilter");
        }
    }
    // The innermost record of a chain decides.
    EXCEPTION_RECORD inner{};
    inner.ExceptionCode = 0xC00000FDu;
    EXCEPTION_RECORD outer{};
    outer.ExceptionCode = 0xC0000005u;
    outer.ExceptionRecord = &inner;
    EXCEPTION_POINTERS info{&outer, nullptr};
    EXPECT_EQ(ErrorOf([&] { modQuilletSupport::qltExceptionFilter(&info); }), 10237);
}

// An object's end runs in a destructor: a give-up or a failed hand-over there is reported at most once and
// goes no further; the release completes.
TEST_F(TrapTest, AFailureInAnObjectsEndGoesNoFurther) {
    for (const char* answer : {"Cancel", "RetryNext"}) {
        SCOPED_TRACE(answer);
        std::filesystem::remove(record);
        Answers(answer);
        bool released = false;
        EXPECT_EQ(ErrorOf([&] { trapfixture::Ending ending(&released); }), 0);
        EXPECT_TRUE(released);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][0], "70");
        EXPECT_EQ(calls[0][3], "Class_Terminate");
        EXPECT_EQ(calls[0][5], "170");
    }
    setenv("KESMO_REGISTRY_DIR", (dir / "empty").c_str(), 1);
    bool released = false;
    EXPECT_EQ(ErrorOf([&] { trapfixture::Ending ending(&released); }), 0);
    EXPECT_TRUE(released);
}

// --- Rendering -------------------------------------------------------------------------------------------

TEST(Render, ScalarsAndSpecialValues) {
    struct Case {
        const char* name;
        rt::Variant value;
        const char* text;
    };
    const Case cases[] = {
        {"Count", rt::Variant(int32_t{3}), "    <Count>3</Count>\r\n"},
        {"Flag", rt::Variant(true), "    <Flag>True</Flag>\r\n"},
        {"Text", rt::Variant(std::string("a\0b\0", 4)), "    <Text>a{Null}b{Null}</Text>\r\n"},
        {"Raw", rt::Variant("<b>&\r\n"), "    <Raw><b>&\r\n</Raw>\r\n"},
        {"V", rt::Variant(), "    <V>{Empty}</V>\r\n"},
        {"N", rt::Variant::Null(), "    <N>{Null}</N>\r\n"},
        {"O", rt::Variant(nullptr), "    <O>{Nothing}</O>\r\n"},
        {"U", rt::Variant::Unknown(nullptr), "    <U>{Nothing}</U>\r\n"},
        {"R", rt::Variant::Record("tPoint"), "    <R>{UDT - tPoint}</R>\r\n"},
        {"Opt", rt::Variant::Missing(), "    <Opt></Opt>\r\n"},
        {"Data Index=\"1\"", rt::Variant(int16_t{5}), "    <Data Index=\"1\">5</Data>\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(qltFormatVariable(c.name, c.value, 99, 4), c.text) << c.name;
}

TEST(Render, ArraysOfOneToThreeDimensions) {
    rt::Array never(rt::vbString);
    EXPECT_EQ(qltFormatVariable("A", rt::Variant(never), 99, 4),
              "    <A>\r\n{UnInitialised Array}    </A>\r\n");

    rt::Array empty(rt::vbLong, {rt::Bound{0, -1}});
    EXPECT_EQ(qltFormatVariable("E", rt::Variant(empty), 99, 4), "    <E>\r\n    </E>\r\n");

    rt::Array one(rt::vbVariant, {rt::Bound{0, 2}});
    one(0) = rt::Variant(int32_t{7});
    one(2) = rt::Variant(nullptr);
    EXPECT_EQ(qltFormatVariable("Data", rt::Variant(one), 99, 4),
              "    <Data>\r\n"
              "      <Data Index=\"0\">7</Data>\r\n"
              "      <Data Index=\"1\">{Empty}</Data>\r\n"
              "      <Data Index=\"2\">{Nothing}</Data>\r\n"
              "    </Data>\r\n");

    rt::Array two(rt::vbInteger, {rt::Bound{1, 2}, rt::Bound{0, 1}});
    for (int32_t i : {1, 2})
        for (int32_t j : {0, 1}) {
            const int32_t at[] = {i, j};
            two.Set(at, rt::Variant(int16_t(i * 10 + j)));
        }
    EXPECT_EQ(qltFormatVariable("M", rt::Variant(two), 99, 4),
              "    <M>\r\n"
              "      <M Index=\"1,0\">10</M>\r\n"
              "      <M Index=\"1,1\">11</M>\r\n"
              "      <M Index=\"2,0\">20</M>\r\n"
              "      <M Index=\"2,1\">21</M>\r\n"
              "    </M>\r\n");

    rt::Array three(rt::vbByte, {rt::Bound{0, 1}, rt::Bound{0, 0}, rt::Bound{5, 6}});
    std::string text = qltFormatVariable("C", rt::Variant(three), 99, 4);
    EXPECT_NE(text.find("      <C Index=\"0,0,5\">0</C>\r\n      <C Index=\"0,0,6\">0</C>\r\n"
                        "      <C Index=\"1,0,5\">0</C>\r\n"),
              std::string::npos);
    EXPECT_TRUE(modQuilletSupport::qltDimensionUninitialised(rt::Variant(never), 1));
    EXPECT_TRUE(modQuilletSupport::qltDimensionUninitialised(rt::Variant(two), 3));
    EXPECT_FALSE(modQuilletSupport::qltDimensionUninitialised(rt::Variant(two), 2));
    EXPECT_FALSE(modQuilletSupport::qltDimensionUninitialised(rt::Variant(int32_t{1}), 1));
}

TEST(Render, CollectionsObjectsAndSelfReference) {
    auto items = rt::New<rt::Collection>();
    auto a = rt::New<Sample>();
    auto b = rt::New<Sample>();
    items->Add(a.ToVariant());
    items->Add(b.ToVariant());
    items->Add(rt::Variant("text"));
    EXPECT_EQ(qltFormatVariable("mCol", items.ToVariant(), 99, 4),
              "    <mCol>\r\n"
              "      <mCol[1]>{Sample}</mCol[1]>\r\n"
              "      <mCol[2]>{Sample}</mCol[2]>\r\n"
              "      <mCol[3]>text</mCol[3]>\r\n"
              "    </mCol>\r\n");

    auto self = rt::New<rt::Collection>();
    self->Add(self.ToVariant());
    EXPECT_EQ(qltFormatVariable("Loop", self.ToVariant(), 99, 4),
              "    <Loop>\r\n      <Loop[1]>{Collection}</Loop[1]>\r\n    </Loop>\r\n");
    self->Remove(rt::Variant(int32_t{1}));  // breaks the cycle so the collection can be freed
}

TEST(Render, FixedEntriesChosenByTypeAndByHand) {
    struct Point {
        int x, y;
    };
    enum Colour { Red };
    Point PT{1, 2};
    Colour C = Red;
    std::string Name = "n";
    EXPECT_EQ(QLT_LOCALS(PT, C, (Version, "{VS_FIXEDFILEINFO}"), Name),
              "<PT>{Cannot dump external UDTs}</PT><C>{Cannot dump external UDTs}</C>"
              "<Version>{VS_FIXEDFILEINFO}</Version>    <Name>n</Name>\r\n");
    EXPECT_EQ(QLT_PARAMS(PT, Name), "<PT>{Can't dump UDT parameters}</PT>    <Name>n</Name>\r\n");
}

// Numbers of every width render as numbers, handles as their numbers.
TEST(Render, HandlesAndWholeNumbersOfEveryWidth) {
    HDC Canvas = reinterpret_cast<HDC>(uintptr_t(7));
    HWND Owner = nullptr;
    HKEY Machine = HKEY_LOCAL_MACHINE;
    DWORD Flags = 4294967295u;
    COLORREF Back = 0x00FF00;
    size_t Length = 5;
    int64_t Offset = -9007199254740993;
    uint64_t Total = 18446744073709551615u;
    int8_t Small = -3;
    EXPECT_EQ(QLT_LOCALS(Canvas, Owner, Machine, Flags, Back, Length, Offset, Total, Small),
              "    <Canvas>7</Canvas>\r\n    <Owner>0</Owner>\r\n    <Machine>-2147483646</Machine>\r\n"
              "    <Flags>4294967295</Flags>\r\n    <Back>65280</Back>\r\n    <Length>5</Length>\r\n"
              "    <Offset>-9007199254740993</Offset>\r\n    <Total>18446744073709551615</Total>\r\n"
              "    <Small>-3</Small>\r\n");
    EXPECT_EQ(QLT_PARAMS(Canvas, Flags), "    <Canvas>7</Canvas>\r\n    <Flags>4294967295</Flags>\r\n");
}

TEST(Render, HugeValuesRenderWhole) {
    std::string big(1 << 20, 'x');
    EXPECT_EQ(qltFormatVariable("Big", rt::Variant(big), 99, 0).size(), big.size() + 13);
    rt::Array many(rt::vbLong, {rt::Bound{1, 100000}});
    EXPECT_EQ(qltFormatVariable("Many", rt::Variant(many), 99, 4).find("Index=\"100000\""),
              qltFormatVariable("Many", rt::Variant(many), 99, 4).rfind("Index=\"100000\""));
}

// --- The program flavour, in a child process -------------------------------------------------------------

namespace {

struct ProbeRun {
    int exitCode;
    std::string out;
};

// `seconds` > 0: a probe still running after that long is stopped (exit code 137), so a deadlock fails
// the test instead of hanging it.
ProbeRun RunProbe(const std::string& mode, const std::string& errFile,
                  const std::string& name = "errortrap_probe", int seconds = 0) {
    std::string probe = std::string(std::getenv("KESMO_BIN_DIR")) + "/../tests/" + name;
    std::string cmd = (seconds > 0 ? "timeout -s KILL " + std::to_string(seconds) + " " : std::string()) +
                      "'" + probe + "' " + mode + " > '" + errFile + ".out' 2> '" + errFile + "'";
    int status = std::system(cmd.c_str());
    std::ifstream in(errFile + ".out");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream err(errFile);
    out += std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out};
}

}  // namespace

// Damaged values among the variables never lose the report: a stale object and one whose default member
// faults each render as the formatting-error text, the report is made with the original failure, and the
// host goes on after the give-up (library) or the program ends as after any give-up.
TEST_F(TrapTest, DamagedVariablesRenderAsFormattingErrorsAndTheReportIsMade) {
    modQuilletSupport::qltInitialise();
    const std::string locals =
        "    <Before>1</Before>\r\n{Error 10005 formatting for output}"
        "{Error 10005 formatting for output}    <After>2</After>\r\n</LocalVariables>";
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->Damaged(trapfixture::StaleObject()); }), 65535);
    EXPECT_EQ(ErrorOf([&] { sample->Divide(1, 0); }), 65535);  // and the next failure is reported as ever
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "5");
    EXPECT_EQ(calls[0][3], "Damaged");
    EXPECT_NE(calls[0][6].find(locals), std::string::npos) << calls[0][6];
    EXPECT_NE(calls[0][6].find("<Parameters>\r\n{Error 10005 formatting for output}</Parameters>"),
              std::string::npos);
    EXPECT_EQ(calls[1][0], "11");

    std::filesystem::remove(record);
    ProbeRun run = RunProbe("damaged", (dir / "err").string());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out.find("Run-time error"), std::string::npos) << run.out;
    calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "5");
    EXPECT_EQ(calls[0][1], "Marlop");
    EXPECT_NE(calls[0][6].find(locals), std::string::npos) << calls[0][6];
}

// Eight threads failing and faulting at once, in both flavours: sixteen whole reports, each thread's two
// with its own statement numbers and variables, and no deadlock.
TEST_F(TrapTest, EightThreadsReportAtOnce) {
    auto check = [&](const std::string& flavour) {
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 16u) << flavour;
        std::map<std::string, std::vector<std::string>> byDividend;
        for (const auto& c : calls) {
            ASSERT_EQ(c.size(), 8u);
            EXPECT_EQ(c[3], "Divide");
            auto at = c[6].find("<Dividend>");
            ASSERT_NE(at, std::string::npos);
            byDividend[c[6].substr(at, c[6].find("</Dividend>") - at)].push_back(c[0] + "@" + c[5]);
        }
        EXPECT_EQ(byDividend.size(), 8u) << flavour;
        for (const auto& [dividend, reports] : byDividend)
            EXPECT_EQ(reports, (std::vector<std::string>{"11@20", "10132@25"})) << flavour << dividend;
    };
    std::string answers = "RetryNext";
    for (int i = 1; i < 16; ++i) answers += "|RetryNext";
    Answers(answers.c_str());
    EXPECT_EQ(trapfixture::EightThreads(), "0,0,0,0,0,0,0,0");
    check("in process");
    for (const char* probe : {"errortrap_probe", "errortrap_libprobe"}) {
        std::filesystem::remove(record);
        ProbeRun run = RunProbe("threads", (dir / "err").string(), probe);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("threads 0,0,0,0,0,0,0,0\n"), std::string::npos) << run.out;
        check(probe);
    }
}

TEST_F(TrapTest, ProgramGivesUpAtOnceWithoutDestructors) {
    Answers("Cancel");
    ProbeRun run = RunProbe("giveup", (dir / "err").string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find("after"), std::string::npos);
    EXPECT_EQ(run.out.find("destroyed"), std::string::npos);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], "Marlop");
    EXPECT_EQ(calls[0][7], "1.0.15");

    // Going on after the check reaches the division by zero, a processor fault the program's filter reports.
    Answers("RetryNext|RetryNext");
    run = RunProbe("giveup", (dir / "err2").string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("after"), std::string::npos);
    calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2][0], "10132");
    EXPECT_EQ(calls[2][4], "Integer Divide By Zero");
    EXPECT_EQ(calls[2][5], "25");
}

TEST_F(TrapTest, ProgramBreaksAndContinuesInTrappedStatements) {
    const struct {
        const char* answers;
        const char* out;
    } cases[] = {
        {"Retry|Retry", "walk 12457|8\nchoose a1b2b3a5b6\n"},
        {"RetryNext|RetryNext", "walk 1257|8\nchoose a12b3a5b6\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        std::filesystem::remove(record);
        Answers(c.answers);
        ProbeRun run = RunProbe("loops", (dir / "err").string());
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out, std::string(c.out) + "after\ndestroyed\n");
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0][3], "Walk");
        EXPECT_EQ(calls[1][3], "Choose");
    }
}

// The error reporting library failing while it reports shows its own message and raises 65535. A library's
// tail lets that failure climb to the caller's statement; a program gives up there (exit 1), so a timer
// firing again cannot run on unreported.
TEST_F(TrapTest, TheLibraryFailingWhileReportingEndsTheProgram) {
    Answers("!65535|!65535|!65535");
    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->Outer(0); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][3], "Divide");
    EXPECT_EQ(calls[1][0], "65535");
    EXPECT_EQ(calls[1][5], "85");

    {
        std::filesystem::remove(record);
        ProbeRun run = RunProbe("timer", (dir / "err").string());
        EXPECT_EQ(run.exitCode, 1) << run.out;
        EXPECT_NE(run.out.find("tick 1\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("tick 2"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("ticks"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Run-time error"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("destroyed"), std::string::npos) << run.out;
        calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][3], "Divide");
    }
}

TEST_F(TrapTest, ProgramWithoutErrorLibraryEndsThroughTheDefaultTreatment) {
    setenv("KESMO_REGISTRY_DIR", (dir / "empty").c_str(), 1);
    ProbeRun run = RunProbe("giveup", (dir / "err").string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("429"), std::string::npos) << run.out;
    EXPECT_TRUE(Calls().empty());
}

// Every way the process dies inside a trapped statement leaves a report: a fault the trap cannot unwind to
// (an exhausted stack, a callee declared never to throw, the C library, a procedure inlined into its
// caller), abort() and the C library's heap check, an exception ending in std::terminate. The innermost
// trapped procedure reports once, with its running statement and its variables; then the program ends with
// the default treatment's exit code, never by abort, in both flavours.
TEST_F(TrapTest, EveryWayToDieIsReportedByTheInnermostProcedure) {
    const struct {
        const char* mode;
        const char* procedure;
        const char* line;
        const char* number;
        const char* source;  // after the project name
        const char* local;
        // The stack runs out where it happens to: in the innermost call's statement, or already in the
        // trap that call was setting up, which then reports its own line.
        const char* orLine = nullptr;
    } cases[] = {
        {"overflow", "Deeper", "130", "10237", "", "<Result>0</Result>", "125"},
        {"noexcept", "ReadNoexcept", "155", "10005", "", "<Value>0</Value>"},
        {"strlen", "Length", "140", "10005", "", "<Result>0</Result>"},
        {"inlined", "InlinedRead", "245", "10005", "", "<Value>7</Value>"},
        {"abort", "Abort", "230", "10009", "", "<Result>1</Result>"},
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer takes the double free itself
        {"heap", "FreeTwice", "265", "10009", "", "<Result>2</Result>"},
#endif
        {"terminate", "RaiseNoexcept", "275", "5", ".Sample", "<Result>3</Result>"},
    };
    for (const char* probe : {"errortrap_probe", "errortrap_libprobe"}) {
        const std::string project = probe == std::string("errortrap_probe") ? "Marlop" : "KesmoTessity";
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(probe) + " " + each.mode);
            std::filesystem::remove(record);
            Answers("RetryNext");
            ProbeRun run = RunProbe(each.mode, (dir / "err").string(), probe);
            EXPECT_EQ(run.exitCode, 1) << run.out;
            EXPECT_EQ(run.out.find("terminate"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("after"), std::string::npos) << run.out;
            auto calls = Calls();
            ASSERT_GE(calls.size(), 1u);
            EXPECT_EQ(calls[0][0], each.number);
            EXPECT_EQ(calls[0][3], each.procedure);
            EXPECT_TRUE(calls[0][5] == each.line || (each.orLine && calls[0][5] == each.orLine))
                << calls[0][5];
            const std::string source = *each.source ? project + each.source : "qltExceptionFilter";
            EXPECT_NE(calls[0][6].find("<qltErrorSource>" + source + "</qltErrorSource>"), std::string::npos)
                << calls[0][6];
            EXPECT_NE(calls[0][6].find(each.local), std::string::npos) << calls[0][6];
            // Later reports are only the library's already-reported failure on its way out.
            for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i][0], "65535");
        }
    }
}

// The host's own fault after a library loaded: the handler the host installed before still gets it. The
// program's own untrapped fault gets the default treatment.
TEST_F(TrapTest, AnUntrappedFaultGoesToTheHostsHandlerOrTheDefaultTreatment) {
    ProbeRun run = RunProbe("host", (dir / "err").string(), "errortrap_libprobe");
    EXPECT_EQ(run.exitCode, 7) << run.out;
    EXPECT_NE(run.out.find("host handler"), std::string::npos) << run.out;
    run = RunProbe("host", (dir / "err2").string(), "errortrap_probe");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.out.find("10005"), std::string::npos) << run.out;
    EXPECT_TRUE(Calls().empty());
}

// Registers the real error reporting library in a registry folder of the test's own, unattended, with its
// log at `log` and its diagnosis service at `service` (none when empty); its saved pages go to a folder
// beside the registry's.
void UseTheRealLibrary(const std::filesystem::path& registry, const std::string& log,
                       const std::string& service = "") {
    const std::string bin = std::getenv("KESMO_BIN_DIR");
    std::filesystem::create_directories(registry);
    setenv("KESMO_REGISTRY_DIR", registry.c_str(), 1);
    setenv("XDG_DATA_HOME", (registry.parent_path() / "data").c_str(), 1);
    ASSERT_EQ(std::system(("'" + bin + "/regsvr' '" + bin + "/liborbalt.so' > /dev/null").c_str()), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kesmo Software\\ErrorHandling", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"Unattended", "True"},
                                      {"LogFile", log},
                                      {"WebHelpURL", service}})
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// The entries of the log at `path`, each checked to be whole and alone.
std::vector<std::string> WholeEntries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string begin = "<ErrorDetail>", end = "</ErrorDetail>\r\n";
    std::vector<std::string> entries;
    for (size_t at = 0; at < text.size();) {
        const size_t stop = text.find(end, at);
        if (text.compare(at, begin.size(), begin) != 0 || stop == std::string::npos) {
            ADD_FAILURE() << "cut entry\n" << text.substr(at);
            break;
        }
        entries.push_back(text.substr(at, stop + end.size() - at));
        EXPECT_EQ(entries.back().find(begin, 1), std::string::npos) << "interleaved\n" << entries.back();
        at = stop + end.size();
    }
    return entries;
}

// The real error reporting library, unattended: the report made with damaged variables among the dumped
// ones is logged with its original failure, and the host goes on after the library's "Cancel".
TEST_F(TrapTest, TheRealLibraryLogsAReportWithDamagedVariables) {
    modQuilletSupport::qltInitialise();  // the faults of the damaged values come back to the rendering
    const std::string log = (dir / "errors.log").string();
    UseTheRealLibrary(dir / "real", log);

    auto sample = rt::New<Sample>();
    EXPECT_EQ(ErrorOf([&] { sample->Damaged(trapfixture::StaleObject()); }), 65535);
    EXPECT_EQ(sample->Divide(6, 3), 2);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* part :
         {"<Routine>Damaged</Routine>", "<Number>5</Number>", "<LineNumber>285</LineNumber>",
          "{Error 10005 formatting for output}", "<After>2</After>"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// Eight threads failing at once, and eight faulting at once, answered by the real error reporting library
// in unattended mode, in both flavours: eight whole log entries each time, each thread's with its own
// statement and variables. The diagnosis service answers no thread before all eight have asked, so every
// thread has failed before any report can end. A library's threads each get the give-up's 65535; a program
// ends (exit code 1) once every report is made. A probe that deadlocks is stopped after two minutes.
TEST_F(TrapTest, EightThreadsReportAtOnceThroughTheRealLibrary) {
    Service service("<!--\r\nincidentid:42\r\nend error response -->\r\n");
    service.heldUntil = 8;
    const std::string log = (dir / "errors.log").string();
    UseTheRealLibrary(dir / "real", log, service.URL());
    const std::string givenUp = "threads 65535,65535,65535,65535,65535,65535,65535,65535\n";
    const struct {
        const char* probe;
        const char* mode;
        int exitCode;
        bool printed;  // the threads' results, when the process lives on
        const char* routine;
        const char* line;
        const char* own;  // the variable that names the thread
    } cases[] = {
        {"errortrap_libprobe", "threads", 0, true, "Divide", "20", "<Dividend>"},
        {"errortrap_libprobe", "faults", 0, true, "Fault", "70", "<pCount>"},
        {"errortrap_probe", "threads", 1, false, "Divide", "20", "<Dividend>"},
        {"errortrap_probe", "faults", 1, false, "Fault", "70", "<pCount>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.probe) + " " + c.mode);
        std::filesystem::remove(log);
        service.posts = 0;
        ProbeRun run = RunProbe(c.mode, (dir / "err").string(), c.probe, 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_EQ(run.out.find(givenUp) != std::string::npos, c.printed) << run.out;
        EXPECT_EQ(service.posts, 8);
        std::set<std::string> threads;
        const std::vector<std::string> entries = WholeEntries(log);
        for (const std::string& entry : entries) {
            EXPECT_NE(entry.find(std::string("<Routine>") + c.routine + "</Routine>"), std::string::npos)
                << entry;
            EXPECT_NE(entry.find(std::string("<LineNumber>") + c.line + "</LineNumber>"), std::string::npos)
                << entry;
            const size_t own = entry.find(c.own);
            ASSERT_NE(own, std::string::npos) << entry;
            threads.insert(entry.substr(own, entry.find('<', own + 1) - own));
        }
        EXPECT_EQ(entries.size(), 8u);
        EXPECT_EQ(threads.size(), 8u);  // each thread's own variables
    }
}

// A give-up waits for a failure another thread's trap has caught, also before that report has begun: one
// thread's failure text is still being read when the other thread's report is logged and it gives up, and
// still both entries are written, whole. A program then ends (exit code 1), a library's threads each get
// the give-up's 65535.
TEST_F(TrapTest, AGiveUpWaitsForAFailureCaughtButNotYetReported) {
    const std::string log = (dir / "errors.log").string();
    UseTheRealLibrary(dir / "real", log);
    const struct {
        const char* probe;
        int exitCode;
        bool printed;
    } cases[] = {{"errortrap_libprobe", 0, true}, {"errortrap_probe", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        std::filesystem::remove(log);
        ProbeRun run = RunProbe("caught '" + log + "'", (dir / "err").string(), c.probe, 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_EQ(run.out.find("threads 65535,65535\n") != std::string::npos, c.printed) << run.out;
        std::multiset<std::string> reports;
        for (const std::string& entry : WholeEntries(log)) {
            const size_t at = entry.find("<Routine>");
            reports.insert(
                entry.substr(at, entry.find("</Routine>") - at) +
                (entry.find("<Description>Late text</Description>") != std::string::npos ? " late" : ""));
        }
        EXPECT_EQ(reports, (std::multiset<std::string>{"<Routine>Divide", "<Routine>FailLate late"}));
    }
}
