#include "interpreter/lex.h"

#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t block_bytes = 64;

// One bit for each of a block's bytes, bit i for byte i, in each of the sets
// that lexing tells apart: what adds 1 to a command's amount (`+` and `.`)
// or takes 1 away (`-`), the moves each way, and the other kinds.
struct block_bits {
    std::uint64_t up, down, outputs, singles, blank, right, left;
};

#if defined(__SSE2__)
block_bits classify(const char* p)
{
    block_bits b{};
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        const auto bits = [i](__m128i set) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(set))} << (16 * i);
        };
        const __m128i dot = is('.');
        b.up |= bits(_mm_or_si128(is('+'), dot));
        b.down |= bits(is('-'));
        b.outputs |= bits(dot);
        b.singles |= bits(_mm_or_si128(_mm_or_si128(is(','), is('[')), is(']')));
        b.blank |= bits(_mm_or_si128(is(' '), is('\n')));
        b.right |= bits(is('>'));
        b.left |= bits(is('<'));
    }
    return b;
}
#else
block_bits classify(const char* p)
{
    block_bits b{};
    for (std::size_t i = 0; i < block_bytes; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (p[i]) {
        case '+':
            b.up |= bit;
            break;
        case '-':
            b.down |= bit;
            break;
        case '.':
            b.outputs |= bit;
            b.up |= bit;
            break;
        case ',':
        case '[':
        case ']':
            b.singles |= bit;
            break;
        case ' ':
        case '\n':
            b.blank |= bit;
            break;
        case '>':
            b.right |= bit;
            break;
        case '<':
            b.left |= bit;
            break;
        default:
            break;
        }
    }
    return b;
}
#endif

constexpr std::array<command_kind, 256> commands_of_bytes()
{
    std::array<command_kind, 256> kinds{};
    kinds.fill(command_kind::invalid);
    kinds['+'] = kinds['-'] = command_kind::add;
    kinds['.'] = command_kind::output;
    kinds[','] = command_kind::input;
    kinds['['] = command_kind::open;
    kinds[']'] = command_kind::close;
    return kinds;
}

constexpr std::array<command_kind, 256> command_of_byte = commands_of_bytes();

std::uint64_t lowest_bit(std::uint64_t bits)
{
    return bits & (~bits + 1);
}

// The bytes of one kind and the blanks that follow them with only blanks
// between, which belong to their run: the same kind after them goes on with
// it. `before` is 1 where the block before ended in such a run. Adding each
// stretch of blanks' first bit to them carries through the stretch.
std::uint64_t with_blanks_after(std::uint64_t kind, std::uint64_t blank, std::uint64_t before)
{
    const std::uint64_t first_blanks = (kind << 1 | before) & blank;
    return kind | (((blank + first_blanks) ^ blank) & blank);
}

// Appends the command read, unless there was none yet (`end`). Looked up
// and added rather than tested: which kind comes next cannot be predicted.
void take(const command& c, command* ready, std::uint32_t& count)
{
    // Adds are amounts mod 256.
    static constexpr std::int32_t amount_bits[] = {0xFF, -1, -1, -1, -1, -1, -1};
    static_assert(std::size(amount_bits) == static_cast<std::size_t>(command_kind::end) + 1);
    ready[count] = {c.kind, c.amount & amount_bits[static_cast<int>(c.kind)], c.shift};
    count += c.kind != command_kind::end;
}

void finish(lexer& in, std::int32_t shift)
{
    in.ready[in.count++] = {command_kind::end, 0, shift};
    in.done = true;
    in.at = in.end;
}

// Appends the commands whose runs end in the block `p`, whose bytes are
// `b`; the last may go on in the next block. Each command's bytes reach
// from its first to the next command's first: its run, then the moves
// that are the next one's shift, and blanks. The counts of a command's
// bytes are popcounts, which the processor has an instruction for
// everywhere but on the oldest x86-64.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
__attribute__((target_clones("popcnt", "default")))
#endif
bool fold_runs(lexer& in, const char* p, const block_bits& b)
{
    const std::uint64_t adds = (b.up & ~b.outputs) | b.down;
    const std::uint64_t invalid = ~(adds | b.outputs | b.singles | b.blank | b.right | b.left);
    const std::uint64_t carried = in.run_bytes_before;
    const std::uint64_t add_runs = with_blanks_after(adds, b.blank, carried & 1);
    const std::uint64_t output_runs = with_blanks_after(b.outputs, b.blank, carried >> 1);
    in.run_bytes_before = (add_runs >> 63) | (output_runs >> 63) << 1;
    // A command begins where a byte of its kind follows neither its kind
    // nor blanks after its kind; the others are one byte each.
    std::uint64_t starts = (adds & ~(add_runs << 1 | (carried & 1))) |
                           (b.outputs & ~(output_runs << 1 | (carried >> 1))) | b.singles | invalid;

    // A run holds bytes of one kind only, so one pair of sets counts every
    // kind's amount.
    const auto count_in = [](std::uint64_t up, std::uint64_t down, std::uint64_t bytes) {
        return __builtin_popcountll(up & bytes) - __builtin_popcountll(down & bytes);
    };
    // Kept out of `in` while the block is read, so that they stay in
    // registers.
    command now = in.run;
    std::int32_t moves_after = in.moves_after;
    std::uint32_t count = in.count;
    command* const ready = in.ready.data();
    std::uint64_t before = lowest_bit(starts) - 1; // the bytes before the next command
    now.amount += count_in(b.up, b.down, before);
    moves_after += count_in(b.right, b.left, before);
    bool valid = true;
    while (starts != 0) {
        const int first = __builtin_ctzll(starts);
        starts &= starts - 1;
        const std::uint64_t up_to_next = lowest_bit(starts) - 1;
        const std::uint64_t bytes = up_to_next & ~before;
        before = up_to_next;
        take(now, ready, count);
        now = {command_of_byte[static_cast<unsigned char>(p[first])], count_in(b.up, b.down, bytes), moves_after};
        moves_after = count_in(b.right, b.left, bytes);
        if (now.kind == command_kind::invalid) {
            valid = false;
            break;
        }
    }
    in.run = now;
    in.moves_after = moves_after;
    in.count = count;
    return valid;
}

// Reads the 64 bytes at `at`, or what is left of the text.
void read_block(lexer& in)
{
    const char* p = in.at;
    char last[block_bytes];
    const bool is_last = static_cast<std::size_t>(in.end - in.at) <= block_bytes;
    if (is_last) {
        // Blanks after the text begin nothing.
        std::memset(last, ' ', block_bytes);
        if (in.end != in.at) // an empty text may have no bytes at all to point to
            std::memcpy(last, in.at, static_cast<std::size_t>(in.end - in.at));
        p = last;
    }
    const bool valid = fold_runs(in, p, classify(p));
    if (!valid || is_last) {
        take(in.run, in.ready.data(), in.count);
        // Moves after an invalid byte never run.
        finish(in, valid ? in.moves_after : 0);
        return;
    }
    in.at += block_bytes;
}

} // namespace

lexer start_lexing(std::string_view text)
{
    lexer in;
    in.at = text.data();
    in.end = text.data() + text.size();
    return in;
}

void read_commands(lexer& in, std::uint32_t wanted)
{
    // A block appends at most one command a byte, the run before them and
    // the end. A batch stops once another block could take it past half of
    // `ready`: the half left over is the room for reading ahead.
    constexpr std::uint32_t most_from_block = block_bytes + 2;
    const std::uint32_t left = in.count - in.next;
    std::memmove(in.ready.data(), in.ready.data() + in.next, left * sizeof(command));
    in.next = 0;
    in.count = left;
    while (!in.done && (in.count < wanted || in.count + most_from_block <= in.ready.size() / 2))
        read_block(in);
}
