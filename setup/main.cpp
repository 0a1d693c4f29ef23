/* oquasetup: the sysop runs the menu from the module directory; a script gives one command instead. */

#include "platform/platform.h"
#include "setup/setup.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        return setup_command(argc, argv);
    term_start();
    setup_menu();
    return 0;
}
