// The progress bar: Min, Max and Value, painted as the platform's classic bar (blocks in the highlight
// colour in a sunken box), or smooth.
//
//   forms::ProgressBar pbrProgress{this, "pbrProgress"};
//   pbrProgress.SetMax(count);         // Min 0, Max 100, Value 0 by default
//   pbrProgress.SetValue(done);        // 380 outside Min .. Max
#pragma once
#include <cstdint>

#include "forms/Control.h"

namespace forms {

class ProgressWidget;

// Scrolling values.
constexpr int32_t ccScrollingStandard = 0;
constexpr int32_t ccScrollingSmooth = 1;

class ProgressBar : public Control {
  public:
    ProgressBar(Form* form, std::string name, int16_t index = -1);
    void SetMin(float value);    // 380 unless below Max; a Value below it moves up to it
    void SetMax(float value);    // 380 unless above Min; a Value above it moves down to it
    void SetValue(float value);  // 380 outside Min .. Max
    void SetScrolling(int32_t value);

  protected:
    QWidget* CreateWidget(QWidget* parent) override;

  private:
    // The bar's widget holds the range and value it shows; a Load starts it afresh.
    ProgressWidget& Bar();
};

}  // namespace forms
