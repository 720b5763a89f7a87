#include "interpreter/closed_forms.h"

#include <cstring>
#include <unistd.h>

#include "interpreter/tape.h"

std::int64_t scan_to_zero(const std::uint8_t* memory, std::int64_t p, std::int64_t stride)
{
    const std::int64_t start = p + stride;
    if (stride == 1 && on_tape(start)) {
        const void* zero = std::memchr(memory + start, 0, static_cast<std::size_t>(tape_size - start));
        return zero == nullptr ? -1 : static_cast<const std::uint8_t*>(zero) - memory;
    }
    if (stride == -1 && on_tape(start)) {
        const void* zero = memrchr(memory, 0, static_cast<std::size_t>(start + 1));
        return zero == nullptr ? -1 : static_cast<const std::uint8_t*>(zero) - memory;
    }
    for (p = start; on_tape(p); p += stride) {
        if (memory[p] == 0)
            return p;
    }
    return -1;
}

void run_counted(std::uint8_t* memory, std::int64_t p, const op* counted)
{
    // The smallest n >= 1 with value + n * step = 0 (mod 256); an even step
    // may have none.
    const int value = memory[p + counted->off];
    int turns = 1;
    while (((value + turns * counted->a) & 0xFF) != 0) {
        if (++turns > 256)
            run_forever();
    }
    for (std::int32_t i = 1; i <= counted->b; ++i) {
        const op& term = counted[i];
        memory[p + term.off] = static_cast<std::uint8_t>(memory[p + term.off] + term.a * turns);
    }
    memory[p + counted->off] = 0;
}

void run_forever()
{
    for (;;)
        pause();
}
