#include "interpreter/closed_forms.h"

#include <bit>
#include <cstring>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (!on_tape(start))
        return -1;
    p = start;
#if defined(__SSE2__)
    if (const std::int64_t s = stride > 0 ? stride : -stride; s <= 8) {
        // 16 cells at a time, of which those a multiple of the stride
        // from p: a compare with 0, its mask and the lowest bit left (the
        // highest going back). Within the tape only; the rest one by one.
        std::uint32_t lanes = 0;
        for (std::int64_t k = 0; k < 16; k += s)
            lanes |= stride > 0 ? 1U << k : 0x8000U >> k;
        const std::int64_t advance = (15 / s + 1) * stride;
        const __m128i zero = _mm_setzero_si128();
        if (stride > 0) {
            for (; p + 15 < tape_size; p += advance) {
                const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + p));
                const auto zeros = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, zero))) & lanes;
                if (zeros != 0)
                    return p + std::countr_zero(zeros);
            }
        } else {
            for (; p - 15 >= 0; p += advance) {
                const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + p - 15));
                const auto zeros = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, zero))) & lanes;
                if (zeros != 0)
                    return p - 15 + (31 - std::countl_zero(zeros));
            }
        }
        if (!on_tape(p))
            return -1;
    }
#endif
    // The cells on the tape from p on, every stride-th, tested four to a
    // turn with no bound check of their own.
    std::int64_t left = (stride > 0 ? tape_size - 1 - p : p) / (stride > 0 ? stride : -stride) + 1;
    for (; left >= 4; left -= 4, p += 4 * stride) {
        if (memory[p] == 0)
            return p;
        if (memory[p + stride] == 0)
            return p + stride;
        if (memory[p + 2 * stride] == 0)
            return p + 2 * stride;
        if (memory[p + 3 * stride] == 0)
            return p + 3 * stride;
    }
    for (; left > 0; --left, p += stride) {
        if (memory[p] == 0)
            return p;
    }
    return -1;
}

std::int32_t turns_of(std::uint8_t value, std::uint8_t step)
{
    // The smallest n >= 1 with value + n * step = 0 (mod 256). With step =
    // u * 2^t, u odd, that is value / 2^t + n * u = 0 (mod 256 / 2^t), which
    // has a solution only when 2^t divides value. A step of 0 is t = 8.
    const int t = step == 0 ? 8 : std::countr_zero(static_cast<unsigned>(step));
    if (value % (1 << t) != 0)
        return -1;
    const int period = 256 >> t;
    const int turns_mod = step == 0 ? 0 : (-(value >> t) * inverse_mod_256(step >> t)) & (period - 1);
    return turns_mod == 0 ? period : turns_mod;
}

void run_counted(std::uint8_t* memory, std::int64_t p, const op* counted)
{
    const std::int32_t turns = turns_of(memory[p + counted->off], static_cast<std::uint8_t>(counted->a));
    if (turns < 0)
        run_forever();
    for (const op* term = counted + 1; term->code == opcode::term; ++term)
        memory[p + term->off] = static_cast<std::uint8_t>(memory[p + term->off] + term->a * turns);
    memory[p + counted->off] = 0;
}

std::int32_t inverse_mod_256(std::int32_t odd)
{
    // Newton's iteration doubles the number of correct low bits: 3, 6, 12.
    std::uint32_t x = static_cast<std::uint32_t>(odd);
    for (int i = 0; i < 3; ++i)
        x *= 2 - static_cast<std::uint32_t>(odd) * x;
    return static_cast<std::int32_t>(x & 0xFF);
}

void run_forever()
{
    for (;;)
        pause();
}
