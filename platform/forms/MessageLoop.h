// The program's message loop: what keeps a windowed program alive after its start procedure returns.
#pragma once

namespace forms {

// Processes window events, waiting for them, until no form is loaded any more.
void RunMessageLoop();

}  // namespace forms
