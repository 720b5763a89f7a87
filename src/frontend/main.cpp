#include <cstdio>
#include <cstdlib>

#include "frontend/die.h"
#include "interpreter/bfuck_parser.h"

int main(int argc, char** argv)
{
    if (argc <= 1)
        die("Need more arguments.");

    bfuck_parser(argv[1]);

    // A run whose output did not arrive must not report success. A failed
    // write leaves errno set, so die() names the cause on standard error.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        die("Output error!");
    return EXIT_SUCCESS;
}
