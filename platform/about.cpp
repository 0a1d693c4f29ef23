/* What each program says about itself when asked on its command line. */

#include "platform/platform.h"

#include <cstdio>

const char oquarine_version[] = OQUA_VERSION;   // the build passes the project's version

/* A sysop or a packaging script can ask any program what it is without starting it. */
bool answer_about(const std::string& argument, const char* program, const char* help)
{
    if (argument == "--version")
        printf("%s (Oquarine) %s\n", program, oquarine_version);
    else if (argument == "--help")
        fputs(help, stdout);
    else
        return false;
    return true;
}

/* A command line that makes no sense ends the program before it touches anything, with exit code 2. */
int usage_error(const char* program, const std::string& problem)
{
    fprintf(stderr, "%s: %s (%s --help shows the usage)\n", program, problem.c_str(), program);
    return 2;
}
