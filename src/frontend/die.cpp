#include "frontend/die.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void die(const char* message)
{
    if (errno != 0)
        std::perror(message);
    else
        std::printf("[:-(] Error: %s\n", message);
    // exit() flushes standard output, so whatever the program wrote before
    // the failure comes out ahead of the error line.
    std::exit(1);
}
