// marlop: the upgrade wizard. Main shows the wizard window; the program lives while a window is loaded.
#include <forms/Form.h>

#include "wizard/modStartup.h"

int main() {
    modStartup::Main();
    while (!forms::LoadedForms().empty()) forms::DoEvents();
    return 0;
}
