// The page controller: range checks reported through the trap, vetoes and the events in their order.
#include <rt/Error.h>
#include <rt/ObjPtr.h>

#include "WizardFixture.h"
#include "wizard/pcmWizard.h"

using namespace wizardtest;

namespace {

class PageControllerTest : public WizardTest {
  protected:
    void SetUp() override {
        WizardTest::SetUp();
        wizard = rt::New<pcmWizard>();
        wizard->BeforePageChange = [this](int32_t current, int32_t next, bool& cancel) {
            events.push_back("Before " + std::to_string(current) + " " + std::to_string(next) + " " +
                             (cancel ? "True" : "False"));
            if (veto) cancel = true;
        };
        wizard->PageChange = [this](int32_t previous, int32_t current) {
            events.push_back("Change " + std::to_string(previous) + " " + std::to_string(current));
        };
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    int32_t Fails(const std::function<void()>& body) {
        try {
            body();
        } catch (const rt::Error& e) {
            return e.Number();
        }
        return 0;
    }

    rt::ObjPtr<pcmWizard> wizard;
    std::vector<std::string> events;
    bool veto = false;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(PageControllerTest, PageCountGoesToPageOneWithBothEvents) {
    EXPECT_EQ(wizard->PageCount(), 0);
    EXPECT_EQ(wizard->CurrentPage(), 0);
    wizard->SetPageCount(3);
    EXPECT_EQ(Take(), (Events{"Before 0 1 False", "Change 0 1"}));
    wizard->SetCurrentPage(2);
    wizard->SetPageCount(3);
    EXPECT_EQ(Take(), (Events{"Before 1 2 False", "Change 1 2", "Before 2 1 False", "Change 2 1"}));
    wizard->SetCurrentPage(1);
    EXPECT_EQ(Take(), (Events{"Before 1 1 False", "Change 1 1"}));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PageControllerTest, MoveIsClampedAndStillRaisesBothEvents) {
    wizard->SetPageCount(3);
    Take();
    struct Step {
        int16_t direction;
        const char* before;
        const char* change;
    } steps[] = {{-1, "Before 1 1 False", "Change 1 1"},
                 {5, "Before 1 3 False", "Change 1 3"},
                 {1, "Before 3 3 False", "Change 3 3"},
                 {-5, "Before 3 1 False", "Change 3 1"},
                 {1, "Before 1 2 False", "Change 1 2"}};
    for (const auto& s : steps) {
        wizard->Move(rt::Variant(s.direction));
        EXPECT_EQ(Take(), (Events{s.before, s.change})) << s.direction;
    }
    wizard->Move(rt::Variant(0.5));  // 2.5 goes to the even 2
    EXPECT_EQ(Take(), (Events{"Before 2 2 False", "Change 2 2"}));
}

TEST_F(PageControllerTest, VetoKeepsThePageAndSkipsTheNotice) {
    wizard->SetPageCount(3);
    wizard->SetCurrentPage(3);
    Take();
    veto = true;
    wizard->SetPageCount(2);
    EXPECT_EQ(Take(), (Events{"Before 3 1 False"}));
    EXPECT_EQ(wizard->CurrentPage(), 3);
    EXPECT_EQ(wizard->PageCount(), 2);
    wizard->Clear();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(wizard->PageCount(), 0);
    EXPECT_EQ(wizard->CurrentPage(), 0);
}

TEST_F(PageControllerTest, RangeErrorsAreReportedInsideTheController) {
    struct Case {
        std::function<void()> call;
        const char *procedure, *description, *line;
    } cases[] = {
        {[this] { wizard->SetCurrentPage(1); }, "CurrentPage",
         "CurrentPage cannot be greater than the PagePageCount", "4015"},
        {[this] { wizard->SetCurrentPage(0); }, "CurrentPage", "CurrentPage cannot be less than 1.", "4010"},
        {[this] { wizard->SetPageCount(0); }, "PageCount", "PageCount property must be greater than zero.",
         "4060"},
        {[this] { wizard->SetPageCount(-2); }, "PageCount", "PageCount property must be greater than zero.",
         "4060"},
        {[this] { wizard->Move(rt::Variant(int16_t{1})); }, "CurrentPage",
         "CurrentPage cannot be less than 1.", "4010"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(Fails(c.call), 65535) << c.description;
        auto calls = Calls();
        // Move's own statement hears 65535 after the write reported the failure; the report is the first.
        ASSERT_GT(calls.size(), n);
        const auto& call = calls[n];
        n = calls.size();
        EXPECT_EQ(call[0], "5");
        EXPECT_EQ(call[2], "pcmWizard");
        EXPECT_EQ(call[3], c.procedure);
        EXPECT_EQ(call[4], c.description);
        EXPECT_EQ(call[5], c.line);
    }
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(wizard->PageCount(), 0);
    const std::string context = Calls()[1][6];
    EXPECT_TRUE(
        Has(context, "<LocalVariables>\r\n    <PreviousPage>0</PreviousPage>\r\n    <Cancel>False</Cancel>"))
        << context;
    EXPECT_TRUE(Has(
        context, "<ModuleVariables>\r\n    <pPageCount>0</pPageCount>\r\n    <pCurrentPage>0</pCurrentPage>"))
        << context;
    EXPECT_TRUE(Has(context, "<Parameters>\r\n    <CurrentPage>0</CurrentPage>\r\n</Parameters>")) << context;
}

TEST_F(PageControllerTest, DirectionThatIsNotANumberFailsInMove) {
    wizard->SetPageCount(3);
    EXPECT_EQ(Fails([this] { wizard->Move(rt::Variant("forward")); }), 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "13");
    EXPECT_EQ(calls[0][3], "Move");
    EXPECT_TRUE(Has(calls[0][6], "<Direction>forward</Direction>"));
}
