// The program's start.
#pragma once

namespace modStartup {

// Installs the error trap's exception filter and shows the wizard window.
void Main();

}  // namespace modStartup
