// Every built-in control kind (forms/Form.h includes this, so a form class names its controls' kinds
// without further includes).
#pragma once
#include "forms/CheckBox.h"
#include "forms/CommandButton.h"
#include "forms/Control.h"
#include "forms/Image.h"
#include "forms/Label.h"
#include "forms/Line.h"
#include "forms/ListBox.h"
#include "forms/OptionButton.h"
#include "forms/PictureBox.h"
#include "forms/Shape.h"
#include "forms/TextBox.h"
#include "forms/Timer.h"
