#include "interpreter/execute.h"

#include "interpreter/closed_forms.h"

namespace {

// `checked` runs every cell access through a bounds check and ignores the
// per-block checks; the fast mode trusts each block's check, and hands the
// run to checked mode at the first block that fails it.
//
// With `pauses` (fast mode only), it pauses at its jumps-th jump back
// (never, for 0): it returns nothing, with *paused at the loop's head and
// t.p where p is. It also pauses when it goes on past the loop_end at
// `leave_at`, with *paused at the operation after it. A run that never
// pauses does not pay for the tests.
template <bool checked, bool pauses = false>
std::optional<stop_reason> run(const op* code, std::size_t pc, tape& t, std::FILE* in, std::FILE* out,
                               std::uint64_t jumps = 0, std::size_t* paused = nullptr,
                               std::size_t leave_at = SIZE_MAX)
{
    static_assert(!(checked && pauses));
    std::uint8_t* const memory = t.memory;
    std::int64_t p = t.p;
    const auto off_tape = [&p](std::int64_t off) { return checked && !on_tape(p + off); };
    const auto leave = [&t, &p](stop_reason reason) {
        t.p = p;
        return reason;
    };
    // A multiply or counted loop at `pc` uses its own cell and its terms' cells.
    const auto loop_off_tape = [&](std::size_t at) {
        if (off_tape(code[at].off))
            return true;
        for (const op* term = &code[at] + 1; term->code == opcode::term; ++term) {
            if (off_tape(term->off))
                return true;
        }
        return false;
    };

    for (;;) {
        const op& o = code[pc];
        switch (o.code) {
        case opcode::block:
            if (!checked && !(on_tape(p + o.off) && on_tape(p + o.a))) {
                t.p = p;
                return run<true>(code, pc, t, in, out);
            }
            break;
        case opcode::add:
            if (off_tape(o.off))
                return leave(stop_reason::pointer_out_of_range);
            memory[p + o.off] = static_cast<std::uint8_t>(memory[p + o.off] + o.a);
            break;
        case opcode::set:
            if (off_tape(o.off))
                return leave(stop_reason::pointer_out_of_range);
            memory[p + o.off] = static_cast<std::uint8_t>(o.a);
            break;
        case opcode::output:
            if (off_tape(o.off))
                return leave(stop_reason::pointer_out_of_range);
            for (std::int32_t i = 0; i < o.a; ++i)
                putc_unlocked(memory[p + o.off], out);
            break;
        case opcode::input: {
            if (off_tape(o.off))
                return leave(stop_reason::pointer_out_of_range);
            const int c = getc_unlocked(in);
            memory[p + o.off] = static_cast<std::uint8_t>(c);
            break;
        }
        case opcode::multiply: {
            if (loop_off_tape(pc))
                return leave(stop_reason::pointer_out_of_range);
            const std::uint8_t value = memory[p + o.off];
            const std::size_t terms = terms_after(&o);
            for (std::size_t i = 1; i <= terms; ++i) {
                const op& term = code[pc + i];
                memory[p + term.off] = static_cast<std::uint8_t>(memory[p + term.off] + term.a * value);
            }
            memory[p + o.off] = 0;
            pc += terms;
            break;
        }
        case opcode::counted:
            if (loop_off_tape(pc))
                return leave(stop_reason::pointer_out_of_range);
            run_counted(memory, p, &o);
            pc += terms_after(&o);
            break;
        case opcode::term:
            break; // read by the operation before it, never run
        case opcode::move:
            p += o.a;
            break;
        case opcode::loop_end:
            p += o.off;
            if (off_tape(0))
                return leave(stop_reason::pointer_out_of_range);
            if (memory[p] != 0) {
                pc = static_cast<std::size_t>(o.a);
                if (pauses && jumps != 0 && --jumps == 0) {
                    t.p = p;
                    *paused = pc;
                    return std::nullopt;
                }
                continue;
            }
            if (pauses && pc == leave_at) {
                t.p = p;
                *paused = pc + 1;
                return std::nullopt;
            }
            break;
        case opcode::unmatched_end:
            if (off_tape(o.off))
                return leave(stop_reason::pointer_out_of_range);
            if (memory[p + o.off] != 0)
                return leave(stop_reason::unmatched_close);
            break;
        case opcode::invalid:
            if (off_tape(o.off))
                return leave(stop_reason::pointer_out_of_range);
            putc_unlocked(memory[p + o.off], out);
            return leave(stop_reason::invalid_operant);
        case opcode::scan:
            p = scan_to_zero(memory, p, o.a);
            if (p < 0)
                return leave(stop_reason::pointer_out_of_range);
            break;
        case opcode::end:
            return leave(stop_reason::end);
        }
        ++pc;
    }
}

} // namespace

stop_reason execute(const program& code, tape& t, std::FILE* in, std::FILE* out)
{
    return *run<false>(code.data(), 0, t, in, out);
}

stop_reason execute_checked(const program& code, std::size_t pc, tape& t, std::FILE* in, std::FILE* out)
{
    return *run<true>(code.data(), pc, t, in, out);
}

std::optional<stop_reason> execute_until_jump(const program& code, std::size_t& pc, tape& t, std::FILE* in,
                                              std::FILE* out, std::uint64_t jumps, std::size_t leave_at)
{
    return run<false, true>(code.data(), pc, t, in, out, jumps, &pc, leave_at);
}
