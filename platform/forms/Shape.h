// Shapes (rectangle, square, oval, circle, rounded) and what they share with lines: a border of a colour
// and width, drawn by the control itself; the mouse goes through to what lies under them.
//
//   forms::Shape shpFill{this, "shpFill"};
//   shpFill.Move(0, 0, 6135, 810);                 // Design()
//   shpFill.SetBorderStyle(0);
//   shpFill.SetBackColor(0xFFFFFF);                // BackStyle vbOpaque fills it
#pragma once
#include "forms/Control.h"

namespace forms {

// The border of a Shape or a Line.
class ShapeControl : public Control {
  public:
    using Control::Control;
    void SetBorderColor(OLE_COLOR colour);

  protected:
    DesignDefaults Defaults() const override;
    QWidget* CreateWidget(QWidget* parent) override;
    void LookChanged() override;
    void ApplyBorderStyle(QWidget* widget, int32_t value) override;
    virtual bool IsLine() const { return false; }
};

class Shape : public ShapeControl {
  public:
    Shape(Form* form, std::string name, int16_t index = -1);
    void SetFillStyle(int32_t value);  // 0 solid, 1 transparent
};

}  // namespace forms
