// What tests read of a user control: its persistent image as the control drew it, which the widget shows
// only in part (inside the border, the container showing through where it is transparent).
#pragma once
#include <QImage>

#include "forms/UserControl.h"

namespace forms {

// The image's pixels (0xFFRRGGBB) after any redraw that waits for the control to show: the screen's device
// pixels, with its device pixel ratio set.
QImage ImageOf(const UserControl& control);

// The size of the bitmap behind the image in logical pixels; empty while the control holds none.
QSize BitmapSizeOf(const UserControl& control);

}  // namespace forms
