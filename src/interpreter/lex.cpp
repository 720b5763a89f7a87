#include "interpreter/lex.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t block_bytes = 64;

// One bit for each of a block's bytes, bit i for byte i, in each of the sets
// that lexing tells apart: the kinds of run, and what adds 1 to a run's
// amount (`+`, `>` and `.`) or takes 1 away (`-` and `<`).
struct block_bits {
    std::uint64_t adds, moves, outputs, singles, blank, up, down;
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
        const __m128i plus = is('+'), minus = is('-'), right = is('>'), left = is('<'), dot = is('.');
        b.adds |= bits(_mm_or_si128(plus, minus));
        b.moves |= bits(_mm_or_si128(right, left));
        b.outputs |= bits(dot);
        b.singles |= bits(_mm_or_si128(_mm_or_si128(is(','), is('[')), is(']')));
        b.blank |= bits(_mm_or_si128(is(' '), is('\n')));
        b.up |= bits(_mm_or_si128(_mm_or_si128(plus, right), dot));
        b.down |= bits(_mm_or_si128(minus, left));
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
            b.adds |= bit;
            b.up |= bit;
            break;
        case '-':
            b.adds |= bit;
            b.down |= bit;
            break;
        case '>':
            b.moves |= bit;
            b.up |= bit;
            break;
        case '<':
            b.moves |= bit;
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
        default:
            break;
        }
    }
    return b;
}
#endif

// What a run is of. The first three come in runs of any length.
enum run_kind : std::uint8_t { add_run, move_run, output_run, input_run, open_run, close_run, invalid_run };

constexpr std::array<run_kind, 256> runs_of_bytes()
{
    std::array<run_kind, 256> kinds{};
    kinds.fill(invalid_run);
    kinds['+'] = kinds['-'] = add_run;
    kinds['>'] = kinds['<'] = move_run;
    kinds['.'] = output_run;
    kinds[','] = input_run;
    kinds['['] = open_run;
    kinds[']'] = close_run;
    return kinds;
}

constexpr std::array<run_kind, 256> run_of_byte = runs_of_bytes();

// The command that each kind of run but moves is.
constexpr command_kind command_of_run[] = {command_kind::add,    command_kind::add,  command_kind::output,
                                           command_kind::input,  command_kind::open, command_kind::close,
                                           command_kind::invalid};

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

// Where a block's commands go while it is read: kept out of the lexer so
// that they stay in registers.
struct taking {
    command* ready;
    std::uint32_t count;
    std::int32_t shift;
};

// Appends the run as a command, with the moves before it; a run of moves is
// kept for the next command instead. A run of moves holds every move up to
// the next other byte, so two never come one after the other.
void take_run(run_kind kind, std::int32_t amount, taking& to)
{
    // Looked up rather than tested: which kind comes next cannot be
    // predicted, and adds are amounts mod 256.
    static constexpr std::int32_t amount_bits[] = {0xFF, -1, -1, -1, -1, -1, -1};
    const bool is_move = kind == move_run;
    to.ready[to.count] = {command_of_run[kind], amount & amount_bits[kind], to.shift};
    to.count += !is_move;
    to.shift = is_move ? amount : 0;
}

void finish(lexer& in)
{
    in.ready[in.count++] = {command_kind::end, 0, in.shift};
    in.done = true;
    in.at = in.end;
}

// Appends the commands whose runs end in the block `p`, whose bytes are
// `b`; the last run may go on in the next block. The counts of a run's
// bytes are popcounts, which the processor has an instruction for
// everywhere but on the oldest x86-64.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
__attribute__((target_clones("popcnt", "default")))
#endif
bool fold_runs(lexer& in, const char* p, const block_bits& b)
{
    const std::uint64_t invalid = ~(b.adds | b.moves | b.outputs | b.singles | b.blank);
    const std::uint64_t carried = in.run_bytes_before;
    const std::uint64_t add_runs = with_blanks_after(b.adds, b.blank, carried & 1);
    const std::uint64_t move_runs = with_blanks_after(b.moves, b.blank, carried >> 1 & 1);
    const std::uint64_t output_runs = with_blanks_after(b.outputs, b.blank, carried >> 2 & 1);
    in.run_bytes_before = (add_runs >> 63) | (move_runs >> 63) << 1 | (output_runs >> 63) << 2;
    // A run begins where a byte of its kind follows neither its kind nor
    // blanks after its kind; the others are one byte each.
    std::uint64_t starts = (b.adds & ~(add_runs << 1 | (carried & 1))) |
                           (b.moves & ~(move_runs << 1 | (carried >> 1 & 1))) |
                           (b.outputs & ~(output_runs << 1 | (carried >> 2 & 1))) | b.singles | invalid;

    // A run holds bytes of one kind only, so one pair of sets counts every
    // kind's amount.
    const std::uint64_t up = b.up;
    const std::uint64_t down = b.down;
    const auto amount_in = [up, down](std::uint64_t bytes) {
        return __builtin_popcountll(up & bytes) - __builtin_popcountll(down & bytes);
    };

    run_kind run = static_cast<run_kind>(in.run_kind);
    std::uint64_t before = lowest_bit(starts) - 1; // the bytes before the next run
    std::int32_t run_amount = in.run_amount + amount_in(before);
    taking to{in.ready.data(), in.count, in.shift};
    bool valid = true;
    while (starts != 0) {
        const int first = __builtin_ctzll(starts);
        starts &= starts - 1;
        const std::uint64_t up_to_next = lowest_bit(starts) - 1;
        take_run(run, run_amount, to);
        run = run_of_byte[static_cast<unsigned char>(p[first])];
        run_amount = amount_in(up_to_next & ~before);
        before = up_to_next;
        if (run == invalid_run) {
            valid = false;
            break;
        }
    }
    in.run_kind = run;
    in.run_amount = run_amount;
    in.count = to.count;
    in.shift = to.shift;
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
        std::memcpy(last, in.at, static_cast<std::size_t>(in.end - in.at));
        p = last;
    }
    if (!fold_runs(in, p, classify(p)) || is_last) {
        taking to{in.ready.data(), in.count, in.shift};
        take_run(static_cast<run_kind>(in.run_kind), in.run_amount, to);
        in.count = to.count;
        in.shift = to.shift;
        finish(in);
        return;
    }
    in.at += block_bytes;
}

} // namespace

lexer start_lexing(std::string_view text)
{
    lexer in;
    in.run_kind = move_run; // no run yet: moves that go nowhere
    in.at = text.data();
    in.end = text.data() + text.size();
    return in;
}

void read_commands(lexer& in, std::uint32_t wanted)
{
    // A block appends at most one command a byte, the run before them and
    // the end.
    constexpr std::uint32_t most_from_block = block_bytes + 2;
    const std::uint32_t left = in.count - in.next;
    std::memmove(in.ready.data(), in.ready.data() + in.next, left * sizeof(command));
    in.next = 0;
    in.count = left;
    while (!in.done && (in.count < wanted || in.count + most_from_block <= in.ready.size() / 2))
        read_block(in);
}
