// marlop: the upgrade wizard. Main shows the wizard window; the program lives while a window is loaded.
#include <forms/MessageLoop.h>

#include "wizard/modStartup.h"

int main() {
    modStartup::Main();
    forms::RunMessageLoop();
    return 0;
}
