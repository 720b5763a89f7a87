// The plain walk as a command, for comparing speed with the product.
#include <cstdio>
#include <cstdlib>

#include "interpreter/walk.h"

int main(int argc, char** argv)
{
    if (argc <= 1) {
        std::printf("[:-(] Error: %s\n", "Need more arguments.");
        return 1;
    }
    static tape machine;
    std::size_t pc = 0;
    const auto reason = walk(argv[1], pc, machine, stdin, stdout);
    if (*reason != stop_reason::end) {
        std::printf("[:-(] Error: %s\n", stop_message(*reason));
        return 1;
    }
    return 0;
}
