// ShellExecuteA on the window thread: while it waits for the opener the window's events run, so its
// timers tick and it repaints.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "forms/Form.h"
#include "rt/ObjPtr.h"

namespace {

using shelltest::TempDir;

class frmWaiting : public forms::Form {
  public:
    forms::Label lblTicks{this, "lblTicks"};
    forms::Timer tmrCount{this, "tmrCount"};
    int Ticks = 0;

  protected:
    void Design() override {
        SetCaption("Opening");
        SetClientSize(3000, 1000);
        lblTicks.Move(120, 120, 2500, 300);
        tmrCount.SetInterval(20);
    }
    void Form_Load() override {
        tmrCount.Tick = [this] { lblTicks.SetCaption(std::to_string(++Ticks) + " ticks"); };
    }
};

TEST(ShellExecuteWindowTest, TheWindowsEventsRunWhileTheOpenerIsAwaited) {
    TempDir temp;
    const struct {
        const char* exitCode;
        intptr_t result;
    } cases[] = {{"0", 42}, {"4", SE_ERR_NOASSOC}};
    auto form = rt::New<frmWaiting>();
    form->Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const std::string opener =
            temp.Write("opener", std::string("#!/bin/sh\nsleep 1\nexit ") + c.exitCode + "\n", true);
        setenv("KESMO_OPENER", opener.c_str(), 1);
        const int before = form->Ticks;
        const auto result = reinterpret_cast<intptr_t>(ShellExecuteA(
            reinterpret_cast<HWND>(form->hWnd()), "open", "https://example.com/products", "", "", SW_SHOW));
        EXPECT_EQ(result, c.result);
        // A 20 ms timer ticks about 32 times in the opener's second; a frozen window would give none.
        EXPECT_GE(form->Ticks - before, 10);
        EXPECT_EQ(form->lblTicks.Caption(), std::to_string(form->Ticks) + " ticks");
    }
    unsetenv("KESMO_OPENER");
    form->Unload();
}

}  // namespace
