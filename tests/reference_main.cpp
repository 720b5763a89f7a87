// The plain walk as a command, for comparing speed with the product.
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "reference_walk.h"

int main(int argc, char** argv)
{
    if (argc <= 1) {
        std::printf("[:-(] Error: %s\n", "Need more arguments.");
        return 1;
    }
    static tape machine;
    const auto reason = reference_walk(argv[1], machine, stdin, stdout,
                                       std::numeric_limits<std::uint64_t>::max());
    if (*reason != stop_reason::end) {
        std::printf("[:-(] Error: %s\n", stop_message(*reason));
        return 1;
    }
    return 0;
}
