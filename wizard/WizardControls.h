// Two controls of the wizard's windows drawn with the toolkit's plain kinds: the progress bar (a sunken
// frame and blocks of the selection colour) and the entries of the Select menu.
#pragma once
#include <forms/Control.h>
#include <forms/Form.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Min, Max and Value as the common control has them (380 for a value outside Min..Max); the blocks
// follow the value.
class ProgressBar {
  public:
    ProgressBar(forms::Form* form, const std::string& name);
    void Move(int32_t left, int32_t top, int32_t width, int32_t height);
    int32_t Min() const { return mMin; }
    int32_t Max() const { return mMax; }
    int32_t Value() const { return mValue; }
    void SetMin(int32_t value);
    void SetMax(int32_t value);
    void SetValue(int32_t value);

  private:
    void Show();
    forms::Shape mFrame;
    forms::Shape mFill;
    int32_t mMin = 0, mMax = 100, mValue = 0;
    int32_t mLeft = 0, mTop = 0, mWidth = 0, mHeight = 0;
};

// One entry of a pop-up menu: caption ("-" for a separator), tick, enabled state and its Click.
struct MenuEntry {
    std::string Name;
    int16_t Index = -1;
    std::string Caption;
    bool Enabled = true;
    std::function<void()> Click;
};
