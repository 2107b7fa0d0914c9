// The default treatment of a run-time error that reaches main().
#include <gtest/gtest.h>
#include <windows.h>

#include <sys/wait.h>

#include <cstdio>

#include "TestSupport.h"
#include "rt/Untrapped.h"

namespace {

using shelltest::RunInChild;

// The pointer is volatile, so WriteNull's store goes through a value read at run time and really
// faults rather than being reasoned away by the compiler.
int* volatile gNull = nullptr;

// What a program's main does with a run-time error that no trap took.
template <class Body>
void Main(Body body) {
    // Only rt::Error is caught here; any other exception leaves Main unchanged.
    try {
        body();
    } catch (const rt::Error& error) {
        rt::ReportUntrapped(error);
    }
}

TEST(UntrappedTest, AnEscapingErrorIsShownAndEndsTheProcessWithCodeOne) {
    const auto child = RunInChild(
        [](int) {
            Main([] { throw rt::Error(5, "Invalid procedure call or argument", "modMain"); });
            // This text must never appear: the report ends the process with code 1, so the output
            // holds only the error text.
            std::fputs("the report returned", stderr);
        },
        true);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_EQ(child.output, "Run-time error '5':\n\nInvalid procedure call or argument\n");
}

TEST(UntrappedTest, ThePresenterSeesTheErrorAfterStandardError) {
    const auto child = RunInChild(
        [](int) {
            // The presenter runs only after the report is on standard error. Its throwing must not
            // keep the process alive, so the exit code is still 1 and its text follows the report.
            rt::SetUntrappedErrorPresenter([](const rt::Error& error) {
                std::fprintf(stderr, "[box %d: %s]", error.Number(), error.Description().c_str());
                throw std::runtime_error("a broken presenter does not keep the process alive");
            });
            Main([] {
                throw rt::Error(457, "This key is already associated with an element of this collection");
            });
        },
        true);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_EQ(child.output,
              "Run-time error '457':\n\nThis key is already associated with an element of this collection\n"
              "[box 457: This key is already associated with an element of this collection]");
}

SHELLTEST_FAULTS void WriteNull() {
    *gNull = 1;
}

// The filter turns the processor fault into an rt::Error. The test expects Main's catch to report
// it exactly like an error thrown in code.
LONG WINAPI RaisingFilter(PEXCEPTION_POINTERS) {
    throw rt::Error(10005, "Access Violation", "qltExceptionFilter");
}

TEST(UntrappedTest, AnUntrappedProcessorFaultGetsTheSameTreatment) {
    const auto child = RunInChild(
        [](int) {
            SetUnhandledExceptionFilter(RaisingFilter);
            Main(WriteNull);
        },
        true);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_EQ(child.output, "Run-time error '10005':\n\nAccess Violation\n");
}

}  // namespace
