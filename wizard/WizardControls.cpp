#include "wizard/WizardControls.h"

#include <rt/Error.h>

#include <algorithm>

namespace {
constexpr OLE_COLOR Highlight = 0x8000000D;  // system colour: selection
constexpr OLE_COLOR ButtonShadow = 0x80000010;
}  // namespace

ProgressBar::ProgressBar(forms::Form* form, const std::string& name)
    : mFrame(form, name), mFill(form, name + "Fill") {}

void ProgressBar::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    mLeft = left;
    mTop = top;
    mWidth = width;
    mHeight = height;
    mFrame.Move(left, top, width, height);
    mFrame.SetBorderColor(ButtonShadow);
    mFrame.SetFillStyle(1);
    mFill.SetFillStyle(0);
    mFill.SetFillColor(Highlight);
    mFill.SetBorderColor(Highlight);
    Show();
}

void ProgressBar::SetMin(int32_t value) {
    if (value > mMax) rt::Raise(380);
    mMin = value;
    mValue = std::max(mValue, mMin);
    Show();
}

void ProgressBar::SetMax(int32_t value) {
    if (value < mMin) rt::Raise(380);
    mMax = value;
    mValue = std::min(mValue, mMax);
    Show();
}

void ProgressBar::SetValue(int32_t value) {
    if (value < mMin || value > mMax) rt::Raise(380);
    mValue = value;
    Show();
}

void ProgressBar::Show() {
    if (mWidth <= 0) return;
    const int32_t inner = mWidth - 60;  // two pixels of frame each side
    int32_t filled = mMax > mMin ? static_cast<int32_t>(int64_t{inner} * (mValue - mMin) / (mMax - mMin)) : 0;
    filled -= filled % 150;  // whole blocks of ten pixels, as the classic bar draws them
    mFill.SetVisible(filled > 0);
    if (filled > 0) mFill.Move(mLeft + 30, mTop + 30, filled - 15, mHeight - 60);
}
