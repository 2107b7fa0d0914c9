// Message boxes: constants, the hook's record of each request, line breaks, defaults.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "forms/MsgBoxTestHooks.h"
#include "rt/Error.h"

namespace {

// The hook records every request and answers with `answer`. TearDown removes it, so tests outside
// this fixture run with no hook.
class MsgBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& r) {
            seen.push_back(r);
            return answer;
        });
    }
    void TearDown() override { forms::SetMessageBoxHook(nullptr); }
    std::vector<forms::MessageBoxRequest> seen;
    int32_t answer = IDOK;
};

TEST_F(MsgBoxTest, ConstantsMatchThePlatform) {
    // static_assert ties each constant to its Win32 value when compiling, so a mismatch fails the
    // build, not the run.
    static_assert(forms::vbOKOnly == MB_OK && forms::vbOKCancel == MB_OKCANCEL &&
                  forms::vbAbortRetryIgnore == MB_ABORTRETRYIGNORE &&
                  forms::vbYesNoCancel == MB_YESNOCANCEL && forms::vbYesNo == MB_YESNO &&
                  forms::vbRetryCancel == MB_RETRYCANCEL);
    static_assert(forms::vbCritical == MB_ICONSTOP && forms::vbQuestion == MB_ICONQUESTION &&
                  forms::vbExclamation == MB_ICONEXCLAMATION && forms::vbInformation == MB_ICONINFORMATION);
    static_assert(forms::vbDefaultButton2 == MB_DEFBUTTON2 && forms::vbDefaultButton3 == MB_DEFBUTTON3);
    static_assert(forms::vbOK == IDOK && forms::vbCancel == IDCANCEL && forms::vbAbort == IDABORT &&
                  forms::vbRetry == IDRETRY && forms::vbIgnore == IDIGNORE && forms::vbYes == IDYES &&
                  forms::vbNo == IDNO);
    EXPECT_EQ(forms::vbOK, 1);
    EXPECT_EQ(forms::vbNo, 7);
}

TEST_F(MsgBoxTest, HookRecordsTheRequestAndAnswers) {
    answer = IDNO;
    // MessageBoxA itself goes through the hook. The request splits Type into button set, icon and
    // default button, and MB_DEFBUTTON2 becomes 2.
    EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Kesmo", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Title, "Kesmo");
    EXPECT_EQ(seen[0].Text, "Save?");
    EXPECT_EQ(seen[0].Buttons, forms::vbYesNoCancel);
    EXPECT_EQ(seen[0].Icon, forms::vbQuestion);
    EXPECT_EQ(seen[0].DefaultButton, 2);
    EXPECT_EQ(seen[0].Type, static_cast<uint32_t>(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));

    answer = forms::vbRetry;
    // Flags are added, not or-ed. With no default button bit, DefaultButton is 1.
    EXPECT_EQ(forms::MsgBox("Failed", forms::vbRetryCancel + forms::vbCritical, "Title"), forms::vbRetry);
    EXPECT_EQ(seen[1].Icon, forms::vbCritical);
    EXPECT_EQ(seen[1].DefaultButton, 1);
}

TEST_F(MsgBoxTest, DefaultCaptionsAndTitles) {
    // Null text and title give an empty text and the title "Error".
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    EXPECT_EQ(seen.at(0).Title, "Error");
    EXPECT_EQ(seen.at(0).Text, "");
    forms::MsgBox("x");
    EXPECT_EQ(seen.at(1).Title, "msgbox_test");  // the program's name
}

TEST_F(MsgBoxTest, InvalidButtonSets) {
    // MB_ flag value 6 names no button set: MessageBoxA returns 0 without calling the hook. MsgBox
    // with 7 raises error 5.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 6), 0);
    EXPECT_TRUE(seen.empty());
    try {
        forms::MsgBox("x", 7);
        FAIL();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 5);
    }
    // A default button past the last one falls back to the first.
    MessageBoxA(nullptr, "x", "y", MB_OKCANCEL | MB_DEFBUTTON3);
    // Index 0 because the refused requests recorded nothing.
    EXPECT_EQ(seen.at(0).DefaultButton, 1);
}

TEST(MsgBoxLines, EachBreakIsOneLine) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a\nb"},     {"a\rb", "a\nb"}, {"a\nb", "a\nb"},           {"a\n\rb", "a\n\nb"},
        {"a\r\r\nb", "a\n\nb"}, {"\r\n", "\n"},   {"no breaks", "no breaks"}, {"", ""},
    };
    // CR LF, a lone CR and a lone LF each become one LF. "\n\r" is two breaks. "\r\r\n" is a CR
    // followed by a CR LF, also two.
    for (const auto& c : cases) EXPECT_EQ(forms::NormaliseLineBreaks(c.in), c.out) << c.in;
}

TEST(MsgBoxUnattended, WithoutHookOffscreenAnswersTheDefaultButton) {
    // With no hook and no screen, the default button answers: second of Yes/No is No, third of
    // Abort/Retry/Ignore is Ignore, and none given is OK.
    EXPECT_EQ(MessageBoxA(nullptr, "line1\r\nline2", "T", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(forms::MsgBox("x", forms::vbAbortRetryIgnore + forms::vbDefaultButton3), forms::vbIgnore);
    EXPECT_EQ(forms::MsgBox("x"), forms::vbOK);
}

}  // namespace
