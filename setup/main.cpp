/* oquasetup: the sysop runs it from the module directory. */

#include "platform/platform.h"
#include "setup/setup.h"

int main()
{
    term_start();
    setup_menu();
    return 0;
}
