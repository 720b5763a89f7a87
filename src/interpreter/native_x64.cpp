#include "interpreter/native_x64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "interpreter/affine_runs.h"
#include "interpreter/closed_forms.h"
#include "interpreter/execute.h"
#include "interpreter/hoist_adds.h"
#include "interpreter/known_cells.h"
#include "interpreter/loops.h"
#include "interpreter/nest_registers.h"
#include "interpreter/regions.h"
#include "interpreter/sum_loops.h"
#include "interpreter/x64_assembler.h"
#include "interpreter/zero_tests.h"

namespace {

// What generated code reads and writes besides the tape.
struct native_context {
    std::uint8_t* memory;
    std::int64_t p;
    std::FILE* in;
    std::FILE* out;
    std::int64_t resume_pc = 0; // where checked mode takes over
    // Where the code entered at a loop head goes on after setting up (see
    // run_native_from_head).
    const std::uint8_t* enter = nullptr;
    // For a loop head inside a nest: what enter_nest loads, from r12, and
    // where it goes then.
    const std::uint8_t* nest_target = nullptr;
    std::array<std::int64_t, 7> nest_loads{};
    // How many more times a loop made twice (see generator::assumed_exits)
    // may go back from its second making to its first for its next turn.
    // A loop whose zero tests are not as assumed in every turn costs a
    // nest's entry and exit each turn until this runs out.
    std::int64_t returns_to_assumed = 1 << 16;
};

// More than any operation's code or its term's code, stubs apart; a
// program that needs more falls back to the interpreter.
constexpr std::size_t max_bytes_per_op = 144;

// Of `ops` operations, how many may be made into code twice (see
// generator::assumed_exits), and how many are made at most.
constexpr std::size_t twice_made_ops(std::size_t ops)
{
    return ops / 2 + 1024;
}
constexpr std::size_t made_ops(std::size_t ops)
{
    return ops + twice_made_ops(ops);
}

// The generated function's result: a stop_reason, or one of these, with
// native_context::resume_pc where the interpreter goes on.
constexpr int resume_checked = 100; // in checked mode
constexpr int left_range = 101;     // past the operations compiled, with the tape as the text has it there

using entry_point = int (*)(native_context*);

// The library calls that generated code makes, with plain arguments.
void output_bytes(std::FILE* out, int value, int count)
{
    for (int i = 0; i < count; ++i)
        putc_unlocked(value, out);
}

int input_byte(std::FILE* in)
{
    return static_cast<std::uint8_t>(getc_unlocked(in));
}

// Register use (see x64_assembler.h): rbx = tape memory, r12 = p, and
// r13 = native_context. All three survive the calls to helpers. In a
// balanced loop nest the cells it uses most live in r8d-r11d, r14d, r15d and
// ebp; every call made from generated code keeps r8-r11 (call_saving).
class generator : public assembler {
    // Shared exits, emitted ahead of the entry point so that every jump to
    // them is a backward one.
    const std::uint8_t* exit_with_eax = nullptr;
    const std::uint8_t* exit_off_tape = nullptr;
    const std::uint8_t* exit_unmatched = nullptr;
    const std::uint8_t* exit_resume_at_ecx = nullptr;
    const std::uint8_t* exit_with_eax_at_ecx = nullptr; // a result in eax, the operation to go on from in ecx

    // Shared subroutines, emitted ahead of the entry point and called with
    // a direct call: one or two instructions at each `.`, `,` and scan.
    const std::uint8_t* put_esi = nullptr;  // writes the byte in esi
    const std::uint8_t* get_eax = nullptr;  // reads a byte into eax, 255 at end
    const std::uint8_t* scan_edx = nullptr; // scan_to_zero with stride edx
    const std::uint8_t* forever = nullptr;  // jumped to: a loop that never ends
    const std::uint8_t* enter_nest = nullptr; // see native_context::nest_loads

    // putc_unlocked() and getc_unlocked(), written out: use the stream's
    // buffer while it has room, else let the library take over.
    void emit_subroutines()
    {
        put_esi = getCurr();
        mov(rdi, ptr[r13 + offsetof(native_context, out)]);
        mov(rax, ptr[rdi + offsetof(FILE, _IO_write_ptr)]);
        cmp(rax, ptr[rdi + offsetof(FILE, _IO_write_end)]);
        std::size_t slow = jump_forward(form::jae_rel32);
        mov(byte[rax], sil);
        add(rax, 1);
        mov(ptr[rdi + offsetof(FILE, _IO_write_ptr)], rax);
        ret();
        land(slow);
        mov(edx, 1);
        sub(rsp, 8); // the call into the library wants the stack 16-byte aligned
        call_saving(reinterpret_cast<const void*>(&output_bytes));
        add(rsp, 8);
        ret();

        get_eax = getCurr();
        mov(rdi, ptr[r13 + offsetof(native_context, in)]);
        mov(rax, ptr[rdi + offsetof(FILE, _IO_read_ptr)]);
        cmp(rax, ptr[rdi + offsetof(FILE, _IO_read_end)]);
        slow = jump_forward(form::jae_rel32);
        movzx(ecx, byte[rax]);
        add(rax, 1);
        mov(ptr[rdi + offsetof(FILE, _IO_read_ptr)], rax);
        mov(eax, ecx);
        ret();
        land(slow);
        sub(rsp, 8);
        call_saving(reinterpret_cast<const void*>(&input_byte));
        add(rsp, 8);
        ret();

        scan_edx = getCurr();
        mov(rdi, rbx);
        mov(rsi, r12);
        movsxd(rdx, edx);
        sub(rsp, 8);
        call_helper(reinterpret_cast<const void*>(&scan_to_zero));
        add(rsp, 8);
        test(rax, rax);
        const std::size_t off_tape = jump_forward(form::js_rel32);
        mov(r12, rax);
        ret();
        land(off_tape);
        add(rsp, 8); // leave as from the generated code itself
        jump(form::jmp_rel32, exit_off_tape);

        forever = getCurr();
        call_helper(reinterpret_cast<const void*>(&run_forever));
    }

    // The generated function's start: native_context* in rdi.
    void emit_prologue()
    {
        push(rbx);
        push(r12);
        push(r13);
        push(rbp);
        push(r14);
        push(r15);
        sub(rsp, 8); // calls from the generated code want the stack 16-byte aligned
        mov(r13, rdi);
        mov(rbx, ptr[r13 + offsetof(native_context, memory)]);
        mov(r12, ptr[r13 + offsetof(native_context, p)]);
    }

    // Entered instead of a loop head inside a nest: loads the nest's cells
    // into their registers, then goes on at the head.
    void emit_enter_nest()
    {
        enter_nest = getCurr();
        lea(rax, ptr[rbx + r12]);
        for (std::size_t i = 0; i < cache_registers; ++i) {
            mov(rcx, ptr[r13 + offsetof(native_context, nest_loads) + 8 * i]);
            movzx(cached32(static_cast<int>(i)), byte[rax + rcx]);
        }
        jmp(ptr[r13 + offsetof(native_context, nest_target)]);
    }

    void emit_exits()
    {
        exit_off_tape = getCurr();
        mov(eax, static_cast<int>(stop_reason::pointer_out_of_range));
        const std::size_t off_tape_jump = jump_forward(form::jmp_rel32);
        exit_unmatched = getCurr();
        mov(eax, static_cast<int>(stop_reason::unmatched_close));
        const std::size_t unmatched_jump = jump_forward(form::jmp_rel32);
        exit_resume_at_ecx = getCurr();
        mov(eax, resume_checked);
        exit_with_eax_at_ecx = getCurr();
        mov(ptr[r13 + offsetof(native_context, resume_pc)], rcx);
        land(off_tape_jump);
        land(unmatched_jump);
        exit_with_eax = getCurr();
        mov(ptr[r13 + offsetof(native_context, p)], r12);
        add(rsp, 8);
        pop(r15);
        pop(r14);
        pop(rbp);
        pop(r13);
        pop(r12);
        pop(rbx);
        ret();
    }

    // A failed block check jumps to a stub that names the block, written
    // at once apart from the rest of the code, in the buffer's second half:
    // no list of them is kept until the end. Jumps that resume at the same
    // operation, one after another (a loop's check on entry and its check
    // each turn), share one stub.
    static std::size_t most_code(op_range range)
    {
        return 4096 + max_linear_table_bytes + max_bytes_per_op * made_ops(range.end - range.first);
    }
    // emit() writes 8 bytes whatever an instruction's length.
    static constexpr std::size_t stub_gap = 16;
    std::size_t stubs_at = 0;   // where the next stub goes
    std::size_t last_stub = 0;  // where the one before went
    std::size_t last_stub_pc = SIZE_MAX;
    // Emits what `write` writes among the stubs, and says where it begins.
    template <typename Write> std::size_t in_stubs(Write&& write)
    {
        const std::size_t code_end = getSize();
        const std::size_t begins = stubs_at;
        setSize(stubs_at);
        write();
        stubs_at = getSize();
        setSize(code_end);
        return begins;
    }
    void stub(std::size_t pc, std::size_t jump)
    {
        if (pc != last_stub_pc) {
            last_stub_pc = pc;
            last_stub = in_stubs([&] {
                emit(form::mov_ecx_imm32, 0, static_cast<std::uint32_t>(pc));
                this->jump(form::jmp_rel32, exit_resume_at_ecx);
            });
        }
        rewrite(jump, last_stub - (jump + 4), 4);
    }

    // The check of the block at `pc`, on entry: 0 <= p + off and p + a < size,
    // as one unsigned comparison. False when it can never pass.
    bool emit_block_check(const op& block, std::size_t pc)
    {
        const std::int64_t span = static_cast<std::int64_t>(block.a) - block.off;
        if (span >= tape_size) {
            stub(pc, jump_forward(form::jmp_rel32));
            return false;
        }
        // A block that begins at p compares p itself, with no address made.
        const bool at_p = block.off == 0;
        if (!at_p)
            emit(form::address_rax, block.off);
        const auto room = static_cast<std::uint32_t>(tape_size - span);
        if (room > 127)
            emit(at_p ? form::cmp_p_imm32 : form::cmp_rax_imm32, 0, room);
        else
            cmp(at_p ? r12 : rax, room);
        stub(pc, jump_forward(form::jae_rel32));
        return true;
    }

    // The check at the head of a single-block loop after its first turn: p
    // has moved by `stride`, so only the bound it moves towards can fail.
    // Returns the failing jump to patch, if there is one.
    std::optional<std::size_t> emit_stride_check(const op& block, std::int32_t stride)
    {
        if (stride > 0) {
            cmp(r12, static_cast<int>(tape_size - block.a));
            return jump_forward(form::jge_rel32);
        }
        if (stride < 0) {
            cmp(r12, -block.off);
            return jump_forward(form::jl_rel32);
        }
        return std::nullopt;
    }

    // A single-block loop that moves and whose body only adds to and sets
    // a few cells, or moves multiples of one to others, such as `[+++>--<<]`
    // or `[-[->>+<<]>>]`. The cells live in registers during
    // a turn. A cell that the next turn uses again (its offset o then is
    // o + stride now) is handed on in its register rather than stored and
    // loaded straight back, and it is stored only once no turn uses it any
    // more, when the loop ends, or before checked mode takes over.
    static constexpr std::size_t max_carried_cells = 11;
    struct carried_loop {
        std::size_t end_pc = 0; // its loop_end
        std::array<std::int32_t, max_carried_cells> offsets{}; // of the cells it changes, ascending
        std::size_t cells = 0;

        std::optional<std::size_t> index_of(std::int32_t off) const
        {
            for (std::size_t i = 0; i < cells; ++i) {
                if (offsets[i] == off)
                    return i;
            }
            return std::nullopt;
        }
    };

    // The loop whose block is code[pc], if it is one of these. Only the
    // cells it changes are kept, all of them in its block's checked range.
    std::optional<carried_loop> as_carried_loop(const program& code, std::size_t pc)
    {
        carried_loop loop;
        std::size_t at = pc + 1;
        const auto carried_op = [](opcode c) {
            return c == opcode::add || c == opcode::set || c == opcode::multiply || c == opcode::term;
        };
        for (; carried_op(code[at].code); ++at) {
            ++ops_read;
            if (loop.index_of(code[at].off))
                continue;
            if (loop.cells == max_carried_cells)
                return std::nullopt;
            loop.offsets[loop.cells++] = code[at].off;
        }
        if (code[at].code != opcode::loop_end || static_cast<std::size_t>(code[at].a) != pc || code[at].off == 0)
            return std::nullopt;
        loop.end_pc = at;
        std::sort(loop.offsets.begin(), loop.offsets.begin() + static_cast<std::ptrdiff_t>(loop.cells));
        return loop;
    }

    // Free: the loop calls nothing, and is not in a nest, whose cells are
    // the only other ones kept in ebp, r14d and r15d.
    static const Xbyak::Reg32& carried_register(std::size_t i)
    {
        static const Xbyak::Reg32 registers[max_carried_cells] = {
            Xbyak::util::ecx,  Xbyak::util::edx,  Xbyak::util::esi,  Xbyak::util::edi,
            Xbyak::util::r8d,  Xbyak::util::r9d,  Xbyak::util::r10d, Xbyak::util::r11d,
            Xbyak::util::r14d, Xbyak::util::r15d, Xbyak::util::ebp};
        return registers[i];
    }

    // The registers of a carried loop's cells that the changes just before
    // the loop left their values in, one bit each, and the loop's block
    // (see carried_preload).
    std::uint32_t preloaded = 0;
    std::size_t preloaded_pc = SIZE_MAX;
    // The add made last on a cell of the tape, and the end of its code,
    // where the zero flag is the cell's.
    std::size_t zero_flag_pc = SIZE_MAX;
    std::size_t zero_flag_end = SIZE_MAX;

    // Whether a carried loop's body can be made from its affine run (see
    // emit_carried_affine_body): one run of the whole body, with registers
    // to spare for the cells it saves aside, and no sum with more than one
    // factor that eax alone cannot add.
    static bool fits_carried_affine_body(const affine_runs& folded, const affine_run* run, std::size_t pc,
                                         const carried_loop& loop)
    {
        if (run == nullptr || run->begin != pc + 1 || run->end != loop.end_pc ||
            loop.cells + run->saved > max_carried_cells)
            return false;
        for (std::uint32_t c = 0; c < run->cells; ++c) {
            const affine_cell& target = folded.cells[run->first_cell + c];
            int hard = 0;
            for (std::uint32_t i = 0; i < target.sources; ++i)
                hard += adds_alone_to_eax(folded.sources[target.first_source + i].factor) ? 0 : 1;
            if (hard > 1)
                return false;
        }
        return true;
    }
    static bool adds_alone_to_eax(std::uint8_t factor)
    {
        return factor == 1 || factor == 0xFF || factor == 2 || factor == 3 || factor == 4 || factor == 5 ||
               factor == 8 || factor == 9;
    }

    // A carried loop's body from its run: each changed cell once, from the
    // values its cells had at the turn's start, rather than the body's
    // operations one after another, whose chain a cell carried from turn to
    // turn waits on (`[[->+<]>-<+>>>]`, a move of x + 1 less 1, is x + y).
    // The run's order writes no register while a later cell still reads
    // it, but for the cells it saves, copied first into registers no cell
    // of the loop has. Cells on the tape are never read.
    // A register whose cell the body clears is only marked in `zero_due`.
    void emit_carried_affine_body(const affine_runs& folded, const affine_run& run, const carried_loop& loop,
                                  const std::array<bool, max_carried_cells>& on_tape,
                                  std::array<bool, max_carried_cells>& zero_due)
    {
        for (std::uint32_t i = 0; i < run.saved; ++i)
            mov(carried_register(loop.cells + i),
                carried_register(*loop.index_of(folded.saved_offsets[run.first_saved + i])));
        // A source's value at the turn's start.
        const auto reg = [&](std::int32_t off) {
            for (std::uint32_t i = 0; i < run.saved; ++i) {
                if (folded.saved_offsets[run.first_saved + i] == off)
                    return carried_register(loop.cells + i);
            }
            return carried_register(*loop.index_of(off));
        };
        const affine_cell* in_eax = nullptr; // the cell whose whole sum eax holds
        for (std::uint32_t c = 0; c < run.cells; ++c) {
            const affine_cell& target = folded.cells[run.first_cell + c];
            const affine_source* sources = folded.sources.data() + target.first_source;
            const std::size_t t = *loop.index_of(target.off);
            const Xbyak::Reg32 to = carried_register(t);
            const affine_source* own = nullptr;
            for (std::uint32_t i = 0; i < target.sources; ++i) {
                if (sources[i].off == target.off && sources[i].factor == 1)
                    own = &sources[i];
            }
            if (target.sources == 0) {
                if (on_tape[t])
                    mov(cell(target.off), target.constant);
                else if (target.constant == 0)
                    zero_due[t] = true;
                else
                    mov(to, target.constant);
                continue;
            }
            if (!on_tape[t] && own != nullptr) {
                // Added to in place, as the body would.
                for (std::uint32_t i = 0; i < target.sources; ++i) {
                    const affine_source& source = sources[i];
                    if (&source == own)
                        continue;
                    if (source.factor == 1) {
                        add(to, reg(source.off));
                    } else if (source.factor == 0xFF) {
                        sub(to, reg(source.off));
                    } else {
                        imul(eax, reg(source.off), source.factor);
                        add(to, eax);
                        in_eax = nullptr;
                    }
                }
                if (target.constant != 0)
                    add(to.cvt8(), target.constant);
                continue;
            }
            if (!on_tape[t] && target.sources == 1 && sources[0].factor == 1) {
                if (target.constant != 0)
                    lea(to, ptr[reg(sources[0].off).cvt64() + target.constant]);
                else
                    mov(to, reg(sources[0].off));
                continue;
            }
            if (own != nullptr && target.sources == 1) {
                emit(form::add_cell_imm8, target.off, target.constant); // on the tape
                continue;
            }
            // The sum in eax, the one factor that needs it first; the cell
            // before may have left the same one there (a copy into two).
            const bool same_as_before =
                in_eax != nullptr && !on_tape[t] && in_eax->constant == target.constant &&
                in_eax->sources == target.sources &&
                std::equal(sources, sources + target.sources, folded.sources.data() + in_eax->first_source,
                           [](const affine_source& x, const affine_source& y) {
                               return x.off == y.off && x.factor == y.factor;
                           });
            in_eax = nullptr;
            if (same_as_before) {
                mov(to, eax);
                in_eax = &target;
                continue;
            }
            bool first = true;
            for (const bool hard : {true, false}) {
                for (std::uint32_t i = 0; i < target.sources; ++i) {
                    const affine_source& source = sources[i];
                    if (&source == own && on_tape[t])
                        continue; // added to the cell on the tape
                    if (adds_alone_to_eax(source.factor) == hard)
                        continue;
                    add_alone_to_eax(reg(source.off), source.factor, first);
                }
            }
            if (first)
                mov(eax, target.constant);
            else if (target.constant != 0)
                add(eax, target.constant);
            if (on_tape[t]) {
                emit(own != nullptr ? form::add_al_to_cell : form::store_al, target.off);
            } else {
                mov(to, eax);
                in_eax = &target;
            }
        }
    }

    // eax (= 0 when `first`) += factor * r, with no other register; any
    // factor when `first`, else one of adds_alone_to_eax's.
    void add_alone_to_eax(const Xbyak::Reg32& r, std::uint8_t factor, bool& first)
    {
        const Xbyak::Reg64 r64 = r.cvt64();
        if (first) {
            first = false;
            if (factor == 1)
                mov(eax, r);
            else
                imul(eax, r, factor);
            return;
        }
        switch (factor) {
        case 1:
            add(eax, r);
            break;
        case 0xFF:
            sub(eax, r);
            break;
        case 2:
        case 4:
        case 8:
            lea(eax, ptr[rax + r64 * factor]);
            break;
        default: // 3, 5, 9
            lea(eax, ptr[rax + r64 * (factor - 1)]);
            add(eax, r);
            break;
        }
    }

    void emit_carried_loop(const program& code, std::size_t pc, const carried_loop& loop, const affine_runs& folded,
                           const affine_run* run)
    {
        const op& block = code[pc];
        const std::int32_t stride = code[loop.end_pc].off;
        const auto reg = [](std::size_t i) { return carried_register(i); };
        const auto reg8 = [](std::size_t i) { return carried_register(i).cvt8(); };
        // handed_on[i]: the register whose value register i takes for the
        // next turn, if any. stays[i]: whether register i's value stays in a
        // register next turn, so that storing it can wait.
        std::array<std::optional<std::size_t>, max_carried_cells> handed_on{};
        std::array<bool, max_carried_cells> stays{};
        for (std::size_t i = 0; i < loop.cells; ++i) {
            handed_on[i] = loop.index_of(loop.offsets[i] + stride);
            stays[i] = loop.index_of(loop.offsets[i] - stride).has_value();
        }
        const std::optional<std::size_t> zero = loop.index_of(0);
        // A cell that no turn reads, neither as a counter nor as the cell
        // tested nor from the turn before, and that the body changes only
        // once, is changed where it is on the tape, with no load or store of
        // its own; changed more than once, it is made in a register, as a
        // chain of changes to one byte of memory would wait on each store.
        // A cell whose first change is a set is not loaded.
        std::array<bool, max_carried_cells> on_tape{};
        std::array<bool, max_carried_cells> set_first{};
        std::array<int, max_carried_cells> changes{};
        for (std::size_t i = 0; i < loop.cells; ++i)
            on_tape[i] = !handed_on[i] && !stays[i] && i != zero;
        for (std::size_t at = pc + 1; at < loop.end_pc; ++at) {
            const std::size_t i = *loop.index_of(code[at].off);
            if (code[at].code == opcode::multiply)
                on_tape[i] = false;
            if (changes[i]++ == 0)
                set_first[i] = code[at].code == opcode::set;
        }
        for (std::size_t i = 0; i < loop.cells; ++i) {
            if (changes[i] > 1)
                on_tape[i] = false;
        }
        // Stores the values handed on but not yet stored: after the move,
        // each is in the register of its cell's offset from the new p.
        const auto store_handed_on = [&] {
            for (std::size_t i = 0; i < loop.cells; ++i) {
                if (handed_on[i])
                    mov(cell(loop.offsets[i]), reg8(i));
            }
        };

        // A constant added to a register before anything sets it or reads
        // it as a factor commutes with the products added to it, so it is
        // added first, where it waits only on the cell's load: a value
        // carried from turn to turn, as by `[->>>+<<<]>>>-`, then gains
        // one add a turn on its chain rather than two.
        std::array<int, max_carried_cells> added_first{};
        std::array<bool, max_carried_cells> used{};
        const auto added_first_here = [&](const op& o, std::size_t i) {
            if (o.code == opcode::set || o.code == opcode::multiply)
                used[i] = true;
            return o.code == opcode::add && !on_tape[i] && !used[i];
        };
        for (std::size_t at = pc + 1; at < loop.end_pc; ++at) {
            const std::size_t i = *loop.index_of(code[at].off);
            if (added_first_here(code[at], i))
                added_first[i] += code[at].a;
        }
        used = {};

        const std::uint32_t loaded = preloaded_pc == pc ? preloaded : 0;
        preloaded_pc = SIZE_MAX;
        if (emit_block_check(block, pc)) {
            for (std::size_t i = 0; i < loop.cells; ++i) {
                if (!on_tape[i] && !set_first[i] && (loaded >> i & 1) == 0)
                    movzx(reg(i), cell(loop.offsets[i]));
            }
        }
        const std::size_t body = jump_forward(form::jmp_rel32);
        pad_to(16);
        const std::uint8_t* const head = getCurr();
        const std::optional<std::size_t> fail = emit_stride_check(block, stride);
        for (std::size_t i = 0; i < loop.cells; ++i) {
            if (!handed_on[i] && i != zero && !on_tape[i] && !set_first[i])
                movzx(reg(i), cell(loop.offsets[i]));
        }
        land(body);
        // A register set to 0 is cleared only once something needs it: a
        // product added to it is then moved in, and a multiple of it adds
        // nothing.
        std::array<bool, max_carried_cells> zero_due{};
        const bool affine_body = fits_carried_affine_body(folded, run, pc, loop);
        if (affine_body)
            emit_carried_affine_body(folded, *run, loop, on_tape, zero_due);
        for (std::size_t i = 0; i < loop.cells && !affine_body; ++i) {
            if ((added_first[i] & 0xFF) != 0)
                add(reg8(i), added_first[i] & 0xFF);
        }
        const auto clear_due = [&](std::size_t i) {
            if (zero_due[i])
                mov(reg8(i), 0);
            zero_due[i] = false;
        };
        for (std::size_t at = pc + 1; at < loop.end_pc && !affine_body; ++at) {
            const op& o = code[at];
            const std::size_t i = *loop.index_of(o.off);
            if (added_first_here(o, i))
                continue;
            switch (o.code) {
            case opcode::add:
                if (on_tape[i])
                    add(cell(o.off), o.a & 0xFF);
                else if (zero_due[i])
                    mov(reg8(i), o.a & 0xFF);
                else
                    add(reg8(i), o.a & 0xFF);
                zero_due[i] = false;
                break;
            case opcode::set:
                if (on_tape[i])
                    mov(cell(o.off), o.a & 0xFF);
                else if ((o.a & 0xFF) != 0)
                    mov(reg8(i), o.a & 0xFF);
                zero_due[i] = !on_tape[i] && (o.a & 0xFF) == 0;
                break;
            case opcode::multiply: {
                const std::size_t terms = terms_after(&o);
                for (std::size_t k = 1; k <= terms && !zero_due[i]; ++k) {
                    const op& term = code[at + k];
                    const std::size_t t = *loop.index_of(term.off);
                    const std::uint8_t factor = term.a & 0xFF;
                    if (factor == 0)
                        continue;
                    // The low byte of a product depends only on the low bytes.
                    if (zero_due[t] && t != i) {
                        if (factor == 1)
                            mov(reg(t), reg(i));
                        else
                            imul(reg(t), reg(i), factor);
                        zero_due[t] = false;
                        continue;
                    }
                    Xbyak::Reg8 amount = reg8(i);
                    if (factor != 1) {
                        imul(eax, reg(i), factor);
                        amount = al;
                    }
                    if (on_tape[t])
                        add(cell(term.off), amount);
                    else
                        add(reg8(t), amount);
                }
                zero_due[i] = true;
                at += terms;
                break;
            }
            default:
                break;
            }
        }
        // A cleared cell that no register takes on is stored as 0 itself.
        for (std::size_t i = 0; i < loop.cells; ++i) {
            if (!stays[i] && !on_tape[i]) {
                if (zero_due[i])
                    mov(cell(loop.offsets[i]), 0);
                else
                    mov(cell(loop.offsets[i]), reg8(i));
                zero_due[i] = false;
            }
        }
        for (std::size_t i = 0; i < loop.cells; ++i)
            clear_due(i);
        move_p(stride);
        // Each register takes the one `stride` ahead, in the order that reads
        // every register before it is overwritten.
        for (std::size_t k = 0; k < loop.cells; ++k) {
            const std::size_t i = stride > 0 ? k : loop.cells - 1 - k;
            if (handed_on[i])
                mov(reg(i), reg(*handed_on[i]));
        }
        // The cell tested is in this turn's checked range, so when no
        // register hands it on it is loaded here rather than after the check.
        // Without a register for it, its value was stored before the move.
        if (zero) {
            if (!handed_on[*zero])
                movzx(reg(*zero), cell(0));
            test(reg8(*zero), reg8(*zero));
        } else {
            emit(form::test_cell, 0);
        }
        jump(form::jne_rel32, head);
        store_handed_on();
        // Checked mode takes over with the tape as the text has it, though
        // the turn it runs then always fails: the loop uses every cell of
        // its block on every turn.
        // With nothing handed on, the tape is as the text has it already.
        bool hands_on = false;
        for (std::size_t i = 0; i < loop.cells; ++i)
            hands_on = hands_on || handed_on[i].has_value();
        if (fail && !hands_on) {
            stub(pc, *fail);
        } else if (fail) {
            const std::size_t done = jump_forward(form::jmp_rel32);
            land(*fail);
            store_handed_on();
            stub(pc, jump_forward(form::jmp_rel32));
            land(done);
        }
    }

    // Calls a library function, keeping the registers that hold a nest's
    // cells. The pushes keep the stack's alignment.
    void call_saving(const void* fn)
    {
        push(r8);
        push(r9);
        push(r10);
        push(r11);
        call_helper(fn);
        pop(r11);
        pop(r10);
        pop(r9);
        pop(r8);
    }

    // The balanced loop nest being emitted, if any. Inside it r12 stays
    // where p was at the nest's head and `shift` is how far p has moved
    // since, so moves cost nothing; its cells are checked once on entry.
    static constexpr std::size_t cache_registers = 7;
    static_assert(cache_registers <= max_nest_registers);
    std::optional<nest_registers> nest;
    nest_counts nest_work;
    std::size_t nest_root = 0; // its outermost loop
    std::int32_t shift = 0;
    // The cells checked on the nest's entry, from p at its head.
    std::int32_t nest_lo = 0, nest_hi = -1;

    // Factors for a vector multiply (see emit_vector_adds), kept after the
    // code, where pmullw can read them aligned.
    struct vector_factors {
        Xbyak::Label at;
        std::array<std::uint16_t, 16> words; // even lanes, then odd lanes
    };
    std::deque<vector_factors> factor_pool;

    // Made once: xbyak's conversions between register sizes are costly.
    static inline const Xbyak::Reg32 cached_registers32[cache_registers] = {
        Xbyak::util::r8d, Xbyak::util::r9d, Xbyak::util::r10d, Xbyak::util::r11d,
        Xbyak::util::r14d, Xbyak::util::r15d, Xbyak::util::ebp};
    static inline const Xbyak::Reg8 cached_registers8[cache_registers] = {
        Xbyak::util::r8b, Xbyak::util::r9b, Xbyak::util::r10b, Xbyak::util::r11b,
        Xbyak::util::r14b, Xbyak::util::r15b, Xbyak::util::bpl};
    static const Xbyak::Reg32& cached32(int r) { return cached_registers32[r]; }
    static const Xbyak::Reg8& cached8(int r) { return cached_registers8[r]; }

    // The register that holds cell p + off now, or -1.
    int reg_of(std::int32_t off) const { return nest ? nest->reg_of(shift + off) : -1; }

    void load_esi(std::int32_t off)
    {
        if (const int r = reg_of(off); r >= 0)
            mov(esi, cached32(r));
        else
            emit(form::load_cell_esi, shift + off);
    }

    void begin_nest(const program& code, const loop_structure& structure, std::size_t loop, std::size_t pc)
    {
        const loop_info& info = structure.loops[loop];
        if (info.lo <= info.hi && !known_on_arrival(code, pc).contain(info.lo, info.hi))
            emit_block_check(op{opcode::block, info.lo, info.hi}, pc);
        nest = allocate_nest_registers(code, structure, loop, cache_registers, nest_work);
        ops_read += info.end - head_of(code, info) + 1;
        nest_root = loop;
        nest_lo = info.lo;
        nest_hi = info.hi;
        shift = 0;
        load_cached_on_entry();
    }

    void load_cached_on_entry()
    {
        for (const nest_cell& c : nest->cells()) {
            if (c.loaded)
                movzx(cached32(static_cast<int>(c.reg)), cell(c.offset));
        }
    }

    // At the nest's end p is back at its head, where r12 still is.
    void store_all_cached()
    {
        for (const nest_cell& c : nest->cells()) {
            if (c.written)
                mov(cell(c.offset), cached8(static_cast<int>(c.reg)));
        }
    }

    void end_nest()
    {
        store_all_cached();
        nest.reset();
        shift = 0;
    }

    // A loop in a nest made on an assumption (see assumed_exits) that would
    // hold its own cells better than the nest does (an eighth more of their
    // uses' weight), such as one of many loops side by side, each turning
    // on cells of its own, holds its own while it runs: the nest's go back
    // to the tape on its entry and come back after it. (Without it, crc8's
    // thirty loops shared the nest's registers and ran 1.5 times as long.)
    std::optional<nest_registers> around_loop; // the nest's, while such a loop runs
    std::size_t own_cells_loop = no_loop;
    // Operations that weighing loops' own cells may still read: a nest of
    // loops on the same cells, each weighed in turn, would read the nest's
    // operations once for each level.
    std::size_t own_cells_budget = 0;

    void begin_loop_own_cells(const program& code, const loop_structure& structure, std::size_t loop)
    {
        const loop_info& info = structure.loops[loop];
        const std::size_t length = info.end - head_of(code, info) + 1;
        if (length > own_cells_budget)
            return;
        own_cells_budget -= length;
        nest_registers own = allocate_nest_registers(code, structure, loop, cache_registers, nest_work);
        ops_read += length;
        // The weight of the loop's cells that the nest holds.
        std::uint64_t held_around = 0;
        for (std::size_t i = 0; i < nest_work.cells.size(); ++i) {
            if (nest->reg_of(shift + info.lo + static_cast<std::int32_t>(i)) >= 0)
                held_around += nest_work.cells[i].weight;
        }
        if (nest_work.held_weight * 8 <= held_around * 9)
            return;
        store_all_cached();
        around_loop = nest;
        for (nest_cell& c : own.held)
            c.offset += shift;
        nest = own;
        own_cells_loop = loop;
        load_cached_on_entry();
    }

    void end_loop_own_cells()
    {
        store_all_cached();
        nest = around_loop;
        around_loop.reset();
        own_cells_loop = no_loop;
        for (const nest_cell& c : nest->cells())
            movzx(cached32(static_cast<int>(c.reg)), cell(c.offset));
    }

    // A region (see regions.h) is emitted as a nest that has no loop of
    // its own and runs once: r12 stays where it began, its cells are
    // checked once on entry and the most used live in registers.
    static constexpr std::size_t no_loop = SIZE_MAX;
    std::size_t region_end = SIZE_MAX;  // the first operation after the region being emitted
    std::size_t segment_end = SIZE_MAX; // the first operation after its segment being emitted
    std::size_t region_searched = 0;    // no region begins before this

    void begin_region(const program& code, const loop_structure& structure, const summed_loops& summed,
                      std::size_t next_loop, std::size_t pc, const region& r)
    {
        if (!known_on_arrival(code, pc).contain(r.lo, r.hi))
            emit_block_check(op{opcode::block, r.lo, r.hi}, pc);
        nest_root = no_loop;
        nest_lo = r.lo;
        nest_hi = r.hi;
        region_end = r.end;
        shift = 0;
        begin_segment(code, structure, summed, next_loop, pc);
    }

    // The segment of the open region that begins at `pc`, where p is
    // `shift` from where the region began.
    void begin_segment(const program& code, const loop_structure& structure, const summed_loops& summed,
                       std::size_t next_loop, std::size_t pc)
    {
        segment_end = find_segment(code, structure, summed, next_loop, pc, region_end, cache_registers, ops_read);
        nest = allocate_segment_registers(code, structure, summed, next_loop, pc, segment_end, shift, cache_registers,
                                          nest_work);
        ops_read += 2 * (segment_end - pc) + nest_work.cells.size();
        load_cached_on_entry();
    }

    // Before `next`, the first operation after the region: p moves to
    // where the region left it, with the next scan's first step or the next
    // loop end's move where one of those comes next and is no loop's head.
    void end_region(opcode next, bool at_head)
    {
        const std::int32_t moved = shift;
        end_nest();
        region_end = SIZE_MAX;
        segment_end = SIZE_MAX;
        if (!at_head && (next == opcode::scan || next == opcode::loop_end || next == opcode::move))
            unmade_move = moved;
        else
            move_p(moved);
    }

    // A loop that is balanced only when its zero tests end where they are
    // assumed to (see zero_tests.h) is made twice: first as a nest that
    // assumes it, then as it is, where the nest goes on from a zero test
    // that does not end as assumed.
    struct assumed_exit {
        std::size_t pc;   // the zero test's first scan
        std::size_t jump; // from its way out, to its code made as it is
    };
    std::vector<assumed_exit> assumed_exits; // of the loop being made twice
    std::size_t next_exit = 0;               // the first not yet landed

    // A zero test in a nest that assumes it ends `steps` back. The cells
    // that decide where it ends are tested, and the first scan's stop found
    // in its window; where either is not as assumed, the nest's
    // cells go back to the tape, r12 moves to the zero test's start, and
    // the code made as it is goes on there.
    void emit_assumed_zero_test(const program& code, std::size_t pc, const zero_test& test, std::int32_t steps)
    {
        const std::int32_t stride = code[pc].a;
        // The block between the scans, from where the first one stopped;
        // it comes back there.
        const std::int32_t base = shift;
        const auto change_from = [&](std::int32_t stop) {
            for_each_in_zero_test(
                code, pc, test, steps, stop,
                [&](std::size_t i, std::int32_t here) {
                    shift = base + here;
                    const op& o = code[i];
                    if (o.code == opcode::set)
                        set_cell(o.off, static_cast<std::uint8_t>(o.a));
                    else if (o.code == opcode::add)
                        add_cell(o.off, static_cast<std::uint8_t>(o.a));
                    else if (o.code == opcode::multiply)
                        emit_multiply(code, i, terms_after(&o));
                },
                [&](std::size_t i, const zero_test& inner, std::int32_t here) {
                    shift = base + here;
                    emit_assumed_zero_test(code, i, inner, steps);
                });
            shift = base;
        };
        std::array<std::size_t, 3> failed{};
        std::size_t fails = 0;
        test_cell_at(0);
        failed[fails++] = jump_forward(steps == 1 ? form::je_rel32 : form::jne_rel32);
        if (steps == 1) {
            test_cell_at(-stride);
            failed[fails++] = jump_forward(form::jne_rel32);
        }
        const std::int32_t window = zero_test_window(steps);
        std::array<std::size_t, 2> stopped{};
        // A block that ends a step back from a stop right after s sends the
        // second scan past s (see zero_test::back).
        const std::int32_t first_stop = steps == 0 && test.back ? 2 : 1;
        for (std::int32_t k = 1; k < first_stop; ++k) {
            test_cell_at(k * stride);
            failed[fails++] = jump_forward(form::je_rel32);
        }
        for (std::int32_t k = first_stop; k < window; ++k) {
            test_cell_at(k * stride);
            const std::size_t further = jump_forward(form::jne_rel32);
            change_from(k * stride);
            stopped[static_cast<std::size_t>(k - 1)] = jump_forward(form::jmp_rel32);
            land(further);
        }
        test_cell_at(window * stride);
        failed[fails++] = jump_forward(form::jne_rel32);
        change_from(window * stride);
        for (std::int32_t k = first_stop; k < window; ++k)
            land(stopped[static_cast<std::size_t>(k - 1)]);

        const std::size_t way_out = in_stubs([&] {
            store_all_cached();
            if (shift != 0)
                move_p(shift);
            assumed_exits.push_back({pc, jump_forward(form::jmp_rel32)});
        });
        for (std::size_t i = 0; i < fails; ++i)
            rewrite(failed[i], way_out - (failed[i] + 4), 4);
        shift += zero_test_return(stride, steps);
    }

    // The cells of the loop idiom at `pc` and its terms, to the tape and back.
    void store_cached(const program& code, std::size_t pc, std::size_t terms)
    {
        for (std::size_t i = 0; i <= terms; ++i) {
            if (const int r = reg_of(code[pc + i].off); r >= 0)
                mov(cell(shift + code[pc + i].off), cached8(r));
        }
    }
    void load_cached(const program& code, std::size_t pc, std::size_t terms)
    {
        for (std::size_t i = 0; i <= terms; ++i) {
            if (const int r = reg_of(code[pc + i].off); r >= 0)
                movzx(cached32(r), cell(shift + code[pc + i].off));
        }
    }

    // Flags from cell p + off, wherever it is.
    void test_cell_at(std::int32_t off)
    {
        if (const int r = reg_of(off); r >= 0)
            test(cached8(r), cached8(r));
        else
            emit(form::test_cell, shift + off);
    }

    // cell p + off, zero-extended, into eax.
    void load_eax(std::int32_t off)
    {
        if (const int r = reg_of(off); r >= 0)
            movzx(eax, cached8(r));
        else
            emit(form::load_cell_eax, shift + off);
    }

    // cell p + off += (al times factor): ecx is free.
    void add_scaled_eax(std::int32_t off, std::uint8_t factor)
    {
        if (factor == 0)
            return;
        if (factor != 1)
            imul(ecx, eax, factor);
        const int r = reg_of(off);
        if (r >= 0)
            add(cached8(r), factor == 1 ? al : cl);
        else
            emit(factor == 1 ? form::add_al_to_cell : form::add_cl_to_cell, shift + off);
    }

    void set_cell(std::int32_t off, std::uint8_t value)
    {
        if (const int r = reg_of(off); r >= 0)
            mov(cached32(r), value);
        else
            emit(form::set_cell_imm8, shift + off, value);
    }

    void add_cell(std::int32_t off, std::uint8_t value)
    {
        if (value == 0)
            return;
        if (const int r = reg_of(off); r >= 0)
            add(cached8(r), value);
        else
            emit(form::add_cell_imm8, shift + off, value);
    }

    // The number of turns of a loop whose counter, in eax (zero-extended),
    // gains `step` (not 0) per turn and ends at 0: the n with value + n *
    // step = 0 (mod 256), into eax, exact. With step = u * 2^t, u odd,
    // n = -(value / 2^t) / u mod 2^(8 - t), taken in 1 .. 2^(8 - t) when
    // `at_least_one` (all the turns of a loop), else in 0 .. 2^(8 - t) - 1
    // (the turns left after one).
    // There is none unless 2^t divides the value: the loop never ends, which
    // `stop_if_endless` makes the run do here. With `low_byte_only`, where n
    // only multiplies amounts added to cells, an odd step leaves n as any
    // number that is right mod 256, since 256 turns add as much as none:
    // for the common steps 1 and -1 that is one instruction or none.
    void emit_turns_eax(std::uint8_t step, bool at_least_one, bool stop_if_endless, bool low_byte_only)
    {
        const int t = std::countr_zero(static_cast<unsigned>(step));
        const int period = 256 >> t;
        if (t == 0 && (low_byte_only || !at_least_one)) {
            // n = value * -inverse(step), mod 256, then its low byte when n
            // must be exact: for the step -1 of most loops, nothing.
            const std::int32_t factor = (256 - inverse_mod_256(step)) & 0xFF;
            if (factor == 1)
                return;
            if (factor == 0xFF)
                neg(eax);
            else
                imul(eax, eax, factor);
            if (!low_byte_only)
                movzx(eax, al);
            return;
        }
        if (t > 0 && stop_if_endless) {
            test(al, (1 << t) - 1);
            jump(form::jne_rel32, forever);
        }
        neg(eax);
        movzx(eax, al);
        if (t > 0)
            shr(eax, t);
        const std::int32_t inverse = inverse_mod_256(step >> t);
        if (inverse != 1)
            imul(eax, eax, inverse);
        if (at_least_one) {
            sub(eax, 1);
            and_(eax, period - 1);
            add(eax, 1);
        } else {
            and_(eax, period - 1);
        }
    }

    // An even-step loop (see run_counted), inline: the number of turns n
    // from the counter's value, then n times each term's step.
    void emit_counted(const program& code, std::size_t pc, std::size_t terms)
    {
        const op& o = code[pc];
        const auto step = static_cast<std::uint8_t>(o.a);
        load_eax(o.off);
        if (step == 0) {
            // Ends after one turn if the counter is 0, else never.
            test(eax, eax);
            jump(form::jne_rel32, forever);
            for (std::size_t i = 1; i <= terms; ++i)
                add_cell(code[pc + i].off, static_cast<std::uint8_t>(code[pc + i].a));
            return;
        }
        emit_turns_eax(step, true, true, true);
        for (std::size_t i = 1; i <= terms; ++i)
            add_scaled_eax(code[pc + i].off, static_cast<std::uint8_t>(code[pc + i].a));
        set_cell(o.off, 0);
    }

    // The registers that hold an affine run's saved cells (see affine_runs.h).
    static inline const Xbyak::Reg32 saved_registers[max_saved] = {Xbyak::util::esi, Xbyak::util::edi};

    // The cells that a carried loop has just stored on its way out, still
    // in registers, for the run right after it (outside a nest): it reads
    // them there rather than straight back from the tape.
    static constexpr std::size_t most_exit_values = 3;
    // The last of carried_register's.
    static inline const Xbyak::Reg32 exit_value_registers[most_exit_values] = {Xbyak::util::r14d, Xbyak::util::r15d,
                                                                               Xbyak::util::ebp};
    std::array<std::int32_t, most_exit_values> exit_value_offsets{};
    std::size_t exit_values = 0;
    std::size_t exit_values_pc = SIZE_MAX; // where the run must begin
    bool exit_values_in_use = false;
    std::optional<Xbyak::Reg32> exit_value_register(std::int32_t off) const
    {
        for (std::size_t k = 0; exit_values_in_use && k < exit_values; ++k) {
            if (exit_value_offsets[k] == off)
                return exit_value_registers[k];
        }
        return std::nullopt;
    }

    // The register that holds a source of an affine run's value on entry to
    // the run without a load, if one does.
    std::optional<Xbyak::Reg32> held_source_register(const affine_runs& folded, const affine_run& run,
                                                     std::int32_t off) const
    {
        for (std::uint32_t i = 0; i < run.saved; ++i) {
            if (folded.saved_offsets[run.first_saved + i] == off)
                return saved_registers[i];
        }
        if (const int r = reg_of(off); r >= 0)
            return cached32(r);
        return exit_value_register(off);
    }

    // Where a source of an affine run is: a register that holds its value
    // on entry to the run (loading it into ecx when it is in memory).
    Xbyak::Reg32 affine_source_register(const affine_runs& folded, const affine_run& run, std::int32_t off)
    {
        if (const auto r = held_source_register(folded, run, off))
            return *r;
        if (ecx_holds != off) {
            movzx(ecx, cell(shift + off));
            ecx_holds = off;
        }
        return ecx;
    }
    // The cell whose value on entry to the run being emitted ecx holds, if
    // any (a cell no target of the run has overwritten yet).
    std::optional<std::int32_t> ecx_holds;

    // The commonest sums, `cell += other (+ constant)` and `cell = other +
    // constant` (move and copy loops), and the same with `- other`
    // (subtracting loops, `[-<->]`), on a cell on the tape, made without
    // the general sum's extra moves; on a cell in a register, `cell +=
    // other` or `cell -= other` alone, in 32 bits. (Otherwise the general
    // sum is as short there, and its 32-bit adds ran faster than 8-bit
    // ones.)
    bool emit_plain_affine_cell(const affine_runs& folded, const affine_run& run, const affine_cell& target,
                                const affine_source* sources)
    {
        const affine_source* other = nullptr;
        bool own = false;
        for (std::uint32_t i = 0; i < target.sources; ++i) {
            if (sources[i].off == target.off && sources[i].factor == 1)
                own = true;
            else if (other == nullptr && sources[i].off != target.off &&
                     (sources[i].factor == 1 || sources[i].factor == 0xFF))
                other = &sources[i];
            else
                return false;
        }
        if (other == nullptr || exit_value_register(target.off))
            return false;
        const bool minus = other->factor == 0xFF;
        if (const int r = reg_of(target.off); r >= 0) {
            if (!own || target.constant != 0)
                return false;
            const Xbyak::Reg32 from = affine_source_register(folded, run, other->off);
            if (minus)
                sub(cached32(r), from);
            else
                add(cached32(r), from);
            return true;
        }
        const Xbyak::Reg32 from = affine_source_register(folded, run, other->off);
        if (own && target.constant == 0) {
            if (minus)
                sub(cell(shift + target.off), from.cvt8());
            else if (from == ecx)
                emit(form::add_cl_to_cell, shift + target.off);
            else
                add(cell(shift + target.off), from.cvt8());
            return true;
        }
        if (minus) {
            mov(eax, target.constant);
            sub(eax, from);
        } else {
            lea(eax, ptr[from.cvt64() + target.constant]);
        }
        emit(own ? form::add_al_to_cell : form::store_al, shift + target.off);
        return true;
    }

    // Whether two changed cells add the same multiples of the same other
    // cells, whatever they do with their own value and constant.
    static bool same_other_sources(const affine_runs& folded, const affine_cell& a, const affine_cell& b)
    {
        const affine_source* x = folded.sources.data() + a.first_source;
        const affine_source* y = folded.sources.data() + b.first_source;
        const affine_source* const x_end = x + a.sources;
        const affine_source* const y_end = y + b.sources;
        for (;; ++x, ++y) {
            while (x != x_end && x->off == a.off)
                ++x;
            while (y != y_end && y->off == b.off)
                ++y;
            if (x == x_end || y == y_end)
                return x == x_end && y == y_end;
            if (x->off != y->off || x->factor != y->factor)
                return false;
        }
    }

    // Only the low 8 bits of a cell's register matter, so the sums are
    // made in 32 bits with lea, add and imul. Where the next cell adds the
    // same sum of other cells (a copy into two counts), the sum waits in
    // edx for it.
    // The registers that a run leaves the values of a carried loop's first
    // cells in, for the loop right after it (see carried_preload): none that
    // a run uses outside a nest, nor one of those cells' own.
    static constexpr std::size_t most_run_preloads = 4;
    static inline const Xbyak::Reg32 run_preload_registers[most_run_preloads] = {Xbyak::util::r8d, Xbyak::util::r9d,
                                                                                 Xbyak::util::r10d, Xbyak::util::r11d};
    using run_preloads = std::array<std::int8_t, max_run_cells>; // by cell of the run; -1 for none

    // `into[c]`, unless -1, is the register of run_preload_registers that
    // cell c's value goes into as well, zero-extended. Returns the cell
    // whose zero the flags tell after the run, if any: the last cell, when
    // a constant was added to its byte.
    std::optional<std::int32_t> emit_affine_run(const affine_runs& folded, const affine_run& run,
                                                const run_preloads* into = nullptr)
    {
        bool sum_in_edx = false;
        std::optional<std::int32_t> flags_of;
        for (std::uint32_t i = 0; i < run.saved; ++i) {
            const std::int32_t off = folded.saved_offsets[run.first_saved + i];
            if (const int r = reg_of(off); r >= 0)
                mov(saved_registers[i], cached32(r));
            else
                movzx(saved_registers[i], cell(shift + off));
        }
        ecx_holds.reset();
        for (std::uint32_t c = 0; c < run.cells; ++c) {
            const affine_cell& target = folded.cells[run.first_cell + c];
            const affine_source* sources = folded.sources.data() + target.first_source;
            const bool sum_waits = sum_in_edx;
            sum_in_edx = false;
            flags_of.reset();
            // The cell written last is no longer as it was on entry.
            if (c > 0 && ecx_holds == folded.cells[run.first_cell + c - 1].off)
                ecx_holds.reset();
            if (into != nullptr && (*into)[c] >= 0) {
                emit_preloaded_affine_cell(folded, run, target, sources, run_preload_registers[(*into)[c]]);
                continue;
            }
            if (target.sources == 0) {
                set_cell(target.off, target.constant);
                continue;
            }
            if (target.sources == 1 && sources[0].off == target.off && sources[0].factor == 1) {
                add_cell(target.off, target.constant);
                if (target.constant != 0)
                    flags_of = target.off;
                continue;
            }
            if (emit_plain_affine_cell(folded, run, target, sources))
                continue;
            // The cell's own value goes last, so that the chain of
            // instructions from one turn's value to the next is short; one
            // that keeps its own value and adds others to it is added to in
            // place. Subtracted sources go after the others, so that they
            // are subtracted rather than multiplied; where there are no
            // others, after the constant, if there is one.
            bool first = true;
            const affine_source* own = nullptr;
            bool constant_added = false;
            if (target.constant != 0 && !sum_waits && subtracts_only(target, sources)) {
                mov(eax, target.constant);
                first = false;
                constant_added = true;
            }
            for (const bool subtracted : {false, true}) {
                for (std::uint32_t i = 0; i < target.sources; ++i) {
                    if (sources[i].off == target.off)
                        own = &sources[i];
                    else if (!sum_waits && (sources[i].factor == 0xFF) == subtracted)
                        accumulate_eax(affine_source_register(folded, run, sources[i].off), sources[i].factor, first);
                }
            }
            if (sum_waits) {
                mov(eax, edx);
                first = false;
            }
            const bool in_place = own != nullptr && own->factor == 1 && !exit_value_register(own->off);
            // A toggle's `t = x + 1 - t` after `y += x + 1 - t`: the sum made
            // for y, in eax, is t's value.
            const bool next_is_sum = !first && in_place && c + 1 < run.cells &&
                                     (into == nullptr || (*into)[c + 1] < 0) &&
                                     is_sum_of_others(folded, target, folded.cells[run.first_cell + c + 1]);
            if (!first && !next_is_sum && !constant_added && c + 1 < run.cells &&
                (own == nullptr || own->factor == 1) &&
                same_other_sources(folded, target, folded.cells[run.first_cell + c + 1])) {
                mov(edx, eax);
                sum_in_edx = true;
            }
            if (target.constant != 0 && !constant_added) {
                if (first)
                    mov(eax, target.constant);
                else
                    add(eax, target.constant);
                first = false;
            }
            if (own != nullptr && !in_place)
                accumulate_eax(affine_source_register(folded, run, own->off), own->factor, first);
            const int r = reg_of(target.off);
            if (in_place) {
                if (r >= 0)
                    add(cached32(r), eax);
                else
                    emit(form::add_al_to_cell, shift + target.off);
            } else {
                store_eax_to(target.off);
            }
            if (next_is_sum) {
                ++c;
                store_eax_to(folded.cells[run.first_cell + c].off);
                ecx_holds.reset();
            }
        }
        return flags_of;
    }

    // Whether every source of a changed cell but its own value is
    // subtracted, and there is one.
    static bool subtracts_only(const affine_cell& target, const affine_source* sources)
    {
        bool any = false;
        for (std::uint32_t i = 0; i < target.sources; ++i) {
            if (sources[i].off == target.off)
                continue;
            if (sources[i].factor != 0xFF)
                return false;
            any = true;
        }
        return any;
    }

    void store_eax_to(std::int32_t off)
    {
        if (const int r = reg_of(off); r >= 0)
            mov(cached32(r), eax);
        else
            emit(form::store_al, shift + off);
    }

    // Whether changed cell b's value is a's other sources and constant.
    static bool is_sum_of_others(const affine_runs& folded, const affine_cell& a, const affine_cell& b)
    {
        if (a.constant != b.constant || a.sources != b.sources + 1)
            return false;
        // A cell is a source once at most, and sources come in any order.
        const affine_source* const x = folded.sources.data() + a.first_source;
        const affine_source* const y = folded.sources.data() + b.first_source;
        for (std::uint32_t j = 0; j < b.sources; ++j) {
            bool found = false;
            for (std::uint32_t i = 0; i < a.sources && !found; ++i)
                found = x[i].off != a.off && x[i].off == y[j].off && x[i].factor == y[j].factor;
            if (!found)
                return false;
        }
        return true;
    }

    // A cell of an affine run, on the tape (outside a nest), made in `to`
    // from the sum of its other sources and its own value, then stored from
    // there: `to` keeps it, zero-extended.
    void emit_preloaded_affine_cell(const affine_runs& folded, const affine_run& run, const affine_cell& target,
                                    const affine_source* sources, const Xbyak::Reg32& to)
    {
        const affine_source* own = nullptr;
        bool first = true;
        for (std::uint32_t i = 0; i < target.sources; ++i) {
            if (sources[i].off == target.off)
                own = &sources[i];
            else
                accumulate_eax(affine_source_register(folded, run, sources[i].off), sources[i].factor, first);
        }
        if (own != nullptr) {
            if (const auto r = held_source_register(folded, run, own->off))
                mov(to, *r);
            else
                movzx(to, cell(shift + target.off));
            if (own->factor != 1)
                imul(to, to, own->factor);
            if (!first)
                add(to, eax);
        } else if (!first) {
            mov(to, eax);
        } else {
            xor_(to, to);
        }
        if (target.constant != 0)
            add(to, target.constant);
        movzx(to, to.cvt8());
        mov(cell(shift + target.off), to.cvt8());
    }

    // One cell's add of a multiple of eax: cell p + off += amount * eax.
    struct scaled_add {
        std::int32_t off;
        std::uint8_t amount;
        bool done = false; // made by a vector multiply
    };

    // cell p + off += amount * eax for each add, those in registers one at a
    // time, those on the tape in vector groups where that pays; ecx is free.
    void emit_scaled_adds(const std::vector<scaled_add>& adds)
    {
        std::vector<scaled_add> in_memory;
        for (const scaled_add& a : adds) {
            const int r = reg_of(a.off);
            if (r < 0) {
                in_memory.push_back(a);
                continue;
            }
            if (a.amount != 1)
                imul(ecx, eax, a.amount);
            add(cached8(r), a.amount == 1 ? al : cl);
        }
        emit_vector_scaled_adds(in_memory);
        for (const scaled_add& a : in_memory) {
            if (a.done)
                continue;
            if (a.amount != 1)
                imul(ecx, eax, a.amount);
            emit(a.amount == 1 ? form::add_al_to_cell : form::add_cl_to_cell, shift + a.off);
        }
    }

    // Makes the adds (of multiples of eax) to cells on the tape in groups of
    // 16 neighbours, where a group holds enough of them, with one vector
    // multiply each; marks those it made. Only in a nest, whose cells are all
    // checked on entry: a group may cover cells no operation names, which
    // gain 0.
    void emit_vector_scaled_adds(std::vector<scaled_add>& adds)
    {
        constexpr std::size_t least = 6;
        if (!nest || adds.size() < least || nest_hi - nest_lo < 15)
            return;
        std::sort(adds.begin(), adds.end(), [](const scaled_add& x, const scaled_add& y) { return x.off < y.off; });
        bool broadcast = false;
        for (std::size_t first = 0; first < adds.size();) {
            // The group starts at the first cell left, or ends at the last
            // checked cell.
            const std::int32_t window = std::min(adds[first].off, nest_hi - shift - 15);
            std::size_t last = first;
            while (last < adds.size() && adds[last].off <= window + 15)
                ++last;
            if (last - first < least) {
                ++first;
                continue;
            }
            if (!broadcast) {
                movd(xmm0, eax);
                pshuflw(xmm0, xmm0, 0);
                punpcklqdq(xmm0, xmm0);
                broadcast = true;
            }
            std::array<std::uint8_t, 16> amounts{};
            for (std::size_t i = first; i < last; ++i) {
                amounts[static_cast<std::size_t>(adds[i].off - window)] = adds[i].amount;
                adds[i].done = true;
            }
            emit_vector_adds(window, amounts);
            first = last;
        }
    }

    // Adds xmm0's 16-bit lanes times each amount to the cells p + window ..
    // p + window + 15, which are on the tape.
    void emit_vector_adds(std::int32_t window, const std::array<std::uint8_t, 16>& amounts)
    {
        vector_factors& f = factor_pool.emplace_back();
        for (std::size_t i = 0; i < 8; ++i) {
            f.words[i] = amounts[2 * i];
            f.words[8 + i] = amounts[2 * i + 1];
        }
        // Bytes have no multiply: each 16-bit lane multiplies one cell's
        // amount, the even cells' in one register, the odd cells' in another,
        // and the low bytes of the products are put back together.
        movdqa(xmm1, xmm0);
        movdqa(xmm2, xmm0);
        pmullw(xmm1, ptr[rip + f.at]);
        pmullw(xmm2, ptr[rip + f.at + 16]);
        psllw(xmm1, 8);
        psrlw(xmm1, 8);
        psllw(xmm2, 8);
        por(xmm1, xmm2);
        movdqu(xmm2, cell(shift + window));
        paddb(xmm2, xmm1);
        movdqu(cell(shift + window), xmm2);
    }

    // The adds of a loop that only adds to some cells (see hoist_adds.h),
    // made once on entry: n times each, n >= 1 the number of turns. When
    // the loop never ends, n is meaningless, and so are the cells.
    void emit_hoisted_adds(const hoisted_adds& hoisted, const hoisted_loop& loop)
    {
        if (loop.step == 0) {
            mov(eax, 1);
        } else {
            load_eax(0);
            emit_turns_eax(loop.step, true, false, true);
        }
        std::vector<scaled_add> adds;
        for (std::uint32_t i = 0; i < loop.count; ++i)
            adds.push_back({hoisted.adds[loop.first + i].off, hoisted.adds[loop.first + i].amount});
        emit_scaled_adds(adds);
    }

    // cell[off] times each term's factor, added to the term's cell; then
    // cell[off] = 0.
    void emit_multiply(const program& code, std::size_t pc, std::size_t terms)
    {
        const op& o = code[pc];
        if (const int r = reg_of(o.off); r >= 0)
            mov(eax, cached32(r));
        else
            emit(form::load_cell_eax, shift + o.off);
        std::vector<scaled_add> adds;
        for (std::size_t i = 1; i <= terms; ++i) {
            const op& term = code[pc + i];
            if (term.a != 0)
                adds.push_back({term.off, static_cast<std::uint8_t>(term.a)});
        }
        emit_scaled_adds(adds);
        if (const int r = reg_of(o.off); r >= 0)
            xor_(cached32(r), cached32(r));
        else
            emit(form::set_cell_imm8, shift + o.off, 0);
    }

    // The rest of a summed loop's turns after its first (see sum_loops.h):
    // m of them, from the counter, then m times each cell's amount.
    void emit_summed_turns(const summed_loops& summed, const summed_loop& loop)
    {
        bool adds_nothing = !loop.linear;
        for (std::uint32_t i = 0; i < loop.cells && adds_nothing; ++i)
            adds_nothing = summed.cells[loop.first_cell + i].terms == 0;
        if (adds_nothing) {
            // The turns after the first change nothing but the counter: only
            // whether they end matters, which they do for an odd step.
            if (const int t = std::countr_zero(static_cast<unsigned>(loop.step)); t > 0) {
                load_eax(0);
                test(al, (1 << t) - 1);
                jump(form::jne_rel32, forever);
            }
            set_cell(0, 0);
            return;
        }
        load_eax(0);
        if (!loop.linear) {
            // A loop that often turns once, as a flag's, costs only the
            // test that C's would.
            test(eax, eax);
            const std::size_t once = jump_forward(form::je_rel32);
            emit_turns_eax(loop.step, false, true, loop.degree == 1);
            emit_polynomial_turns(summed, loop);
            land(once);
            return;
        }
        // The powers of A need m exact.
        emit_turns_eax(loop.step, false, true, false);
        // A few turns cost less made one by one, as the loop would be,
        // than the table's 2 n^2 products: up to n^2 of them, or 4 n
        // for more than 4 cells, a turn costing some n instructions; and
        // for one or two cells up to 8, since reading the table has a cost
        // of its own (toggles of a cell, 1 - x, turned 1 to 3 times).
        cmp(eax, static_cast<int>(std::max(std::min(loop.cells * loop.cells, 4 * loop.cells), 8U)));
        const std::size_t many = jump_forward(form::jae_rel32);
        test(eax, eax);
        const std::size_t none = jump_forward(form::je_rel32);
        const std::uint8_t* const turn = getCurr();
        // The counter's own add, when it comes last, has set the flags.
        if (emit_affine_run(summed.later, summed.later.runs[loop.later_run]) != 0)
            test_cell_at(0);
        jump(form::jne_rel32, turn);
        const std::size_t done = jump_forward(form::jmp_rel32);
        land(many);
        emit_linear_turns(summed, loop);
        set_cell(0, 0);
        land(none);
        land(done);
    }

    // The m more turns (m in eax) of a loop summed as polynomials.
    void emit_polynomial_turns(const summed_loops& summed, const summed_loop& loop)
    {
        // C(m, k) for k = 1 .. degree, exact in 64 bits (m < 256): C(m, 1)
        // = m in edi, the others on the stack, C(m, k) = C(m, k - 1) *
        // (m - k + 1) / k.
        const std::int32_t frame = loop.degree > 1 ? static_cast<std::int32_t>(8 * (loop.degree - 1)) : 0;
        mov(edi, eax);
        if (frame != 0)
            sub(rsp, frame);
        for (std::uint32_t k = 2; k <= loop.degree; ++k) {
            lea(ecx, ptr[rdi - static_cast<std::int32_t>(k - 1)]);
            imul(rax, rcx);
            // The division by k is exact: a shift by its factors of 2, then
            // a product with the inverse of the rest, mod 2^64.
            const int twos = std::countr_zero(k);
            if (twos != 0)
                shr(rax, twos);
            if (const std::uint64_t odd = k >> twos; odd != 1) {
                std::uint64_t inverse = odd;
                for (int i = 0; i < 5; ++i)
                    inverse *= 2 - odd * inverse;
                mov(rcx, inverse);
                imul(rax, rcx);
            }
            mov(ptr[rsp + 8 * (k - 2)], rax);
        }
        for (std::uint32_t i = 0; i < loop.cells; ++i) {
            const summed_cell& c = summed.cells[loop.first_cell + i];
            for (std::uint32_t k = 0; k < c.terms; ++k) {
                const summed_term& term = summed.terms[c.first_term + k];
                if (term.degree == 1)
                    add_sum_times(summed, c.off, term.constant, term.first_source, term.sources, edi);
                else
                    add_sum_times(summed, c.off, term.constant, term.first_source, term.sources,
                                  dword[rsp + 8 * (term.degree - 2)]);
            }
        }
        if (frame != 0)
            add(rsp, frame);
        set_cell(0, 0);
    }

    // The m more turns (m in eax) of a linear loop: x = A^m x + (1 + A + ...
    // + A^(m-1)) g, with each cell's value and g on the stack while the
    // table's factors for m are summed.
    void emit_linear_turns(const summed_loops& summed, const summed_loop& loop)
    {
        const std::uint32_t n = loop.cells;
        const auto frame = static_cast<std::int32_t>(16 * n);
        imul(edi, eax, static_cast<int>(linear_table_bytes(n) / 256));
        sub(rsp, frame);
        for (std::uint32_t i = 0; i < n; ++i) {
            const summed_cell& c = summed.cells[loop.first_cell + i];
            bool first = true;
            std::uint8_t constant = 0;
            if (c.terms == 1) {
                const summed_term& term = summed.terms[c.first_term];
                constant = term.constant;
                first = !sum_sources_eax(summed, term.first_source, term.sources);
            }
            if (first)
                mov(eax, constant);
            else if (constant != 0)
                add(eax, constant);
            mov(dword[rsp + 8 * (n + i)], eax);
            if (const int r = reg_of(c.off); r >= 0)
                movzx(eax, cached8(r));
            else
                movzx(eax, cell(shift + c.off));
            mov(dword[rsp + 8 * i], eax);
        }
        lea(rsi, ptr[rip + linear_table_for(loop)]);
        add(rsi, rdi);
        for (std::uint32_t i = 0; i < n; ++i) {
            xor_(eax, eax);
            for (std::uint32_t j = 0; j < 2 * n; ++j) {
                // A^m's row, then the sum's.
                const std::uint32_t at = j < n ? i * n + j : n * n + i * n + (j - n);
                movzx(ecx, byte[rsi + static_cast<std::int32_t>(at)]);
                imul(ecx, dword[rsp + 8 * j]);
                add(eax, ecx);
            }
            const summed_cell& c = summed.cells[loop.first_cell + i];
            if (const int r = reg_of(c.off); r >= 0)
                mov(cached8(r), al);
            else
                mov(cell(shift + c.off), al);
        }
        add(rsp, frame);
    }

    // One table for each A: see linear_table_bytes.
    struct linear_table {
        Xbyak::Label at;
        std::uint32_t cells = 0;
        linear_factors factors{};
    };
    std::deque<linear_table> linear_pool;
    const Xbyak::Label& linear_table_for(const summed_loop& loop)
    {
        for (const linear_table& t : linear_pool) {
            if (t.cells == loop.cells && t.factors == loop.factors)
                return t.at;
        }
        linear_table& t = linear_pool.emplace_back();
        t.cells = loop.cells;
        t.factors = loop.factors;
        return t.at;
    }

    // eax = the sum of factor * cell over the sources, if there are any;
    // says whether there were.
    bool sum_sources_eax(const summed_loops& summed, std::uint32_t first_source, std::uint32_t sources)
    {
        bool first = true;
        for (std::uint32_t k = 0; k < sources; ++k) {
            const affine_source& source = summed.sources[first_source + k];
            Xbyak::Reg32 r = ecx;
            if (const int cached = reg_of(source.off); cached >= 0)
                r = cached32(cached);
            else
                movzx(ecx, cell(shift + source.off));
            accumulate_eax(r, source.factor, first);
        }
        return !first;
    }

    // cell p + off += times * (constant + sum of factor * source).
    void add_sum_times(const summed_loops& summed, std::int32_t off, std::uint8_t constant, std::uint32_t first_source,
                       std::uint32_t sources, const Xbyak::Operand& times)
    {
        const bool first = !sum_sources_eax(summed, first_source, sources);
        if (first) {
            if (constant == 0)
                return;
            mov(eax, times);
            imul(eax, eax, constant);
        } else {
            if (constant != 0)
                add(eax, constant);
            imul(eax, times);
        }
        if (const int r = reg_of(off); r >= 0)
            add(cached8(r), al);
        else
            emit(form::add_al_to_cell, shift + off);
    }

    // eax (= 0 when `first`) += factor * r; edx is free.
    void accumulate_eax(const Xbyak::Reg32& r, std::uint8_t factor, bool& first)
    {
        const Xbyak::Reg64 r64 = r.cvt64();
        const bool lea_pair = factor == 3 || factor == 5 || factor == 9;
        const bool lea_scale = factor == 2 || factor == 4 || factor == 8;
        if (first) {
            if (factor == 1) {
                mov(eax, r);
            } else if (factor == 0xFF) {
                mov(eax, r);
                neg(eax);
            } else if (lea_scale) {
                lea(eax, ptr[r64 * factor]);
            } else if (lea_pair) {
                lea(eax, ptr[r64 + r64 * (factor - 1)]);
            } else {
                imul(eax, r, factor);
            }
            first = false;
            return;
        }
        if (factor == 1) {
            add(eax, r);
        } else if (factor == 255) {
            sub(eax, r);
        } else if (lea_scale) {
            lea(eax, ptr[rax + r64 * factor]);
        } else {
            if (lea_pair)
                lea(edx, ptr[r64 + r64 * (factor - 1)]);
            else
                imul(edx, r, factor);
            add(eax, edx);
        }
    }
    // A scan tests its first cells one at a time, then goes on in a loop
    // whose count runs out on turn scan_loop_turns, before that turn's cell
    // is tested: the first 33 cells are tested here, and only a scan still
    // going after them calls scan_to_zero (memchr and memrchr for strides
    // of 1). Most scans stop within a few cells of cells that were just
    // written a byte at a time: a vector load of those would wait for the
    // writes to reach the cache, and every instruction on the way counts in
    // long straight-line texts. The rare ways out jump away, to the exit for
    // a cell off the tape or to a stub after the code for a long scan, so
    // the way through is free of taken jumps but the loop's own.
    static constexpr std::int32_t scan_first_cells = 2;
    static constexpr std::uint32_t scan_loop_turns = 32;
    struct scan_stub {
        std::uint32_t back;      // where the scan's code ends
        std::uint32_t long_scan; // the jump taken when the loop runs out
        std::int32_t stride;
    };
    std::vector<scan_stub> scan_stubs;
    // A move not yet made, right before a scan or a loop's end, made with
    // the scan's first step or the loop end's move.
    std::int32_t unmade_move = 0;
    // Where p must be in r12 itself: before a compact scan's call, or at a
    // place other code jumps to.
    void make_unmade_move()
    {
        if (unmade_move != 0)
            move_p(unmade_move);
        unmade_move = 0;
    }
    // Past this many scans in what is compiled, each scan calls scan_edx
    // rather than testing its first cells in line.
    static constexpr std::size_t most_scans_in_line = 4096;
    bool compact_scans = false;

    // The cells that `known` holds need no check before they are tested.
    void emit_scan(std::int32_t stride, const known_cells& known)
    {
        if (compact_scans) {
            // A text dense with scans would take several times the memory
            // of its operations for their code in line.
            make_unmade_move();
            emit(form::mov_edx_imm32, 0, static_cast<std::uint32_t>(stride));
            jump(form::call_rel32, scan_edx);
            return;
        }
        // p moves on by `amount`; off the tape, the run fails there.
        const auto step = [this](std::int32_t amount, bool checked) {
            move_p(amount);
            if (checked) {
                emit(form::cmp_p_imm32, 0, static_cast<std::uint32_t>(tape_size));
                jump(form::jae_rel32, exit_off_tape);
            }
        };
        // From a cell on the tape, a stride within the margin cannot pass
        // the margin's zeros: once the first cell is tested, the scan is
        // tested for the tape only where it stops, when a cell it tested
        // may have been off it. (Testing the first cell where it stops
        // too, when the scan starts on the tape, was slower.)
        const bool in_margin = std::abs(stride) <= tape_margin;
        scan_stub stub{0, 0, stride};
        std::array<std::size_t, scan_first_cells> found{};
        std::array<bool, scan_first_cells> found_unchecked{};
        for (std::int32_t k = 0; k < scan_first_cells; ++k) {
            const std::int32_t cell = (k + 1) * stride;
            const bool known_cell = known.contain(cell, cell);
            const bool unchecked = !known_cell && k > 0 && in_margin;
            step(k == 0 ? unmade_move + stride : stride, !known_cell && !unchecked);
            emit(form::test_cell, 0);
            found[static_cast<std::size_t>(k)] = jump_forward(form::je_rel32);
            found_unchecked[static_cast<std::size_t>(k)] = unchecked;
        }
        unmade_move = 0;
        emit(form::mov_ecx_imm32, 0, scan_loop_turns);
        const std::uint8_t* const turn = getCurr();
        step(stride, !in_margin);
        emit(form::count_down_ecx, 0);
        stub.long_scan = static_cast<std::uint32_t>(jump_forward(form::je_rel32));
        emit(form::test_cell, 0);
        jump(form::jne_rel32, turn);
        for (std::size_t k = 0; k < found.size(); ++k) {
            if (found_unchecked[k])
                land(found[k]);
        }
        if (in_margin) {
            emit(form::cmp_p_imm32, 0, static_cast<std::uint32_t>(tape_size));
            jump(form::jae_rel32, exit_off_tape);
        }
        for (std::size_t k = 0; k < found.size(); ++k) {
            if (!found_unchecked[k])
                land(found[k]);
        }
        // A scan that calls out is tested for the tape there.
        stub.back = static_cast<std::uint32_t>(getSize());
        scan_stubs.push_back(stub);
    }

    // After all the code: the way on for each scan that is still going when
    // its loop runs out, from the cell before the one it has yet to test.
    void emit_scan_stubs()
    {
        for (const scan_stub& stub : scan_stubs) {
            land(stub.long_scan);
            move_p(-stub.stride);
            emit(form::mov_edx_imm32, 0, static_cast<std::uint32_t>(stub.stride));
            jump(form::call_rel32, scan_edx);
            jump(form::jmp_rel32, getCode() + stub.back);
        }
    }

public:
    // Operations read while compiling, loop analysis included: a measure of
    // the work, which must grow in proportion to the text.
    std::uint64_t ops_read = 0;

    // A buffer of twice the most code the operations can need, the second
    // half for stubs; only the pages written are ever backed by memory.
    // Writable only, until ready.
    generator(const program& code, std::size_t head, op_range range, const tape* entry_tape)
        : assembler(2 * most_code(range) + stub_gap)
    {
        stubs_at = most_code(range) + stub_gap;
        const std::size_t size = range.end - range.first;
        const loop_structure structure = find_loops(code, range);
        ops_read += 2 * size; // find_loops reads each operation twice
        compact_scans = structure.scans > most_scans_in_line;
        const std::vector<loop_info>& loops = structure.loops;
        const hoisted_adds hoisted = find_hoisted_adds(code, structure);
        ops_read += 2 * size;
        std::size_t next_hoisted = 0;
        const zero_cells zeros = find_zero_cells(code, structure, range);
        ops_read += size;
        const affine_runs folded = find_affine_runs(code, hoisted.dropped, range, &zeros);
        ops_read += size;
        std::size_t next_run = 0;
        const summed_loops summed = find_summed_loops(code, structure, folded);
        ops_read += loops.size() + folded.cells.size() * max_run_cells;
        std::size_t next_summed = 0;
        std::size_t summed_end = code.size(); // the loop_end of the loop summed last
        // The loops to make twice (see assumed_exits): the same loops, which
        // their zero tests' assumed returns, a step back or none, make
        // balanced or not. Each loop takes the one that makes it balanced,
        // a step back first, unless the first zero test after the head
        // starts on a 0 on the tape: a loop that either makes balanced
        // (its zero tests go both ways, as many each) is then on 0 x 0.
        std::array<loop_structure, 2> assumed; // by steps back
        std::size_t first_tried = 1;
        if (structure.zero_tests != 0 && !compact_scans) {
            for (const std::int32_t steps : {0, 1}) {
                assumed[static_cast<std::size_t>(steps)] = find_loops(code, range, steps);
                ops_read += 2 * size;
            }
            if (entry_tape != nullptr && head != no_head) {
                const std::optional<std::int64_t> s = next_zero_test_start(code, structure, head, range.end);
                if (s && on_tape(entry_tape->p + *s) && entry_tape->memory[entry_tape->p + *s] == 0)
                    first_tried = 0;
            }
        }
        const auto assumption_for = [&](std::size_t loop) -> const loop_structure* {
            for (const loop_structure& a : {std::cref(assumed[first_tried]), std::cref(assumed[1 - first_tried])}) {
                if (loop < a.loops.size() && a.loops[loop].balanced)
                    return &a;
            }
            return nullptr;
        };
        const loop_structure* now = &structure;          // the assumed one while a loop's first making goes on
        std::size_t assumed_loop = no_loop;              // the loop being made the first time
        std::size_t made_as_is_until = 0;                // the end of a second making, in which no loop is made twice
        std::size_t past_made_as_is = 0;                 // the jump from the first making's end past the second
        std::size_t assumed_entry = 0;                   // the first making's code, the nest's check first
        std::size_t made_as_is_loop = no_loop;           // the loop of the second making
        std::size_t twice_budget = twice_made_ops(size); // operations that may still be made twice
        own_cells_budget = 4 * size;
        // The loops around the operation being compiled, innermost last, each
        // with where its loop_end jumps back to (an offset into the code),
        // set when its head is emitted: kept only while a loop is open.
        struct open_loop {
            std::uint32_t loop;
            std::uint32_t head = 0;
        };
        std::vector<open_loop> open_loops;
        open_loops.reserve(loops.size()); // as deep as there are loops at most; untouched pages cost nothing
        const auto here = [this] { return static_cast<std::uint32_t>(getSize()); };

        emit_exits();
        emit_subroutines();
        entry = getCurr();
        emit_prologue(); // and on into the first operation's code

        std::size_t next_loop = 0;
        // The head of loops[next_loop], read once per loop rather than at
        // every operation: it is in the loop's loop_end, far off.
        const auto head_of_next = [&] {
            return next_loop < loops.size() ? head_of(code, loops[next_loop]) : SIZE_MAX;
        };
        std::size_t next_head = head_of_next();
        // Where the code goes on when a loop has been made twice.
        const auto after_made_twice = [&](std::size_t pc) {
            if (past_made_as_is != 0 && pc == made_as_is_until) {
                land(past_made_as_is);
                past_made_as_is = 0;
                assert(next_exit == assumed_exits.size());
                assumed_exits.clear();
                next_exit = 0;
            }
        };
        // The state at the head of the loop being made twice, for its second making.
        struct first_making {
            std::size_t next_loop, next_head, next_hoisted, next_run, next_summed, summed_end, open_loops,
                region_searched;
        } made_from{};
        // A change to a cell that the carried loop right after it, past a
        // move at most, loads on entry: `+[->>]`. The change is made in the
        // register that the loop loads the cell into, and the load is left
        // out, so that the cell's value does not go through the tape and
        // straight back. Only where the code goes on into the loop from the
        // change alone: no jump lands at its head.
        struct carried_after {
            carried_loop loop;
            std::size_t head;   // its block
            std::int32_t moved; // by the move before it
        };
        // The carried loop that the code from `from` goes on into, past a
        // move at most, and with no other way in.
        const auto carried_loop_after = [&](const program& code, std::size_t from) -> std::optional<carried_after> {
            if (nest)
                return std::nullopt;
            std::size_t q = from;
            std::int32_t moved = 0;
            if (code[q].code == opcode::move)
                moved = code[q++].a;
            if (q != next_head || q == head || q == made_as_is_until || q == region_end || q == segment_end ||
                (next_loop + 1 < loops.size() && head_of(code, loops[next_loop + 1]) == q))
                return std::nullopt;
            const loop_info& only = loops[next_loop];
            if (!only.single_block || code[only.end].off == 0 || assumption_for(next_loop) != nullptr)
                return std::nullopt;
            std::optional<carried_loop> carried = as_carried_loop(code, q);
            if (!carried)
                return std::nullopt;
            return carried_after{*carried, q, moved};
        };
        // After a carried loop, the values it has just stored that the run
        // beginning its next block reads: moved to exit_value_registers,
        // where nothing between the two changes them. Only where the code
        // goes on into that block from the loop alone.
        const auto keep_exit_values = [&](const program& code, const carried_loop& loop) {
            exit_values = 0;
            exit_values_pc = SIZE_MAX;
            const std::size_t q = loop.end_pc + 1;
            // A loop of more cells holds some of its own in those registers.
            if (loop.cells > max_carried_cells - most_exit_values)
                return;
            if (nest || code[q].code != opcode::block || q == next_head || q == head || q == made_as_is_until ||
                q == region_end || q == segment_end)
                return;
            const std::int32_t stride = code[loop.end_pc].off;
            for (std::size_t i = 0; i < loop.cells && exit_values < most_exit_values; ++i) {
                if (!loop.index_of(loop.offsets[i] + stride))
                    continue; // not handed on: stored in its turn, and not in a register
                mov(exit_value_registers[exit_values], carried_register(i));
                exit_value_offsets[exit_values++] = loop.offsets[i];
            }
            exit_values_pc = q + 1;
        };
        const auto carried_preload = [&](const program& code, std::size_t pc) -> std::optional<std::size_t> {
            const std::optional<carried_after> after = carried_loop_after(code, pc + 1);
            if (!after)
                return std::nullopt;
            const std::optional<std::size_t> i = after->loop.index_of(code[pc].off - after->moved);
            preloaded = i ? 1U << *i : 0;
            preloaded_pc = i ? after->head : SIZE_MAX;
            return i;
        };
        // The add at `pc` when it is to be made in the first turn of the
        // summed loop right after it (see entry_add): only in a nest, where
        // nothing between the two can leave native code, and no jump lands
        // between them, nor does the nest end or change its registers.
        const auto entry_add_at = [&](std::size_t pc) -> const entry_add* {
            const entry_add* e = nest ? find_entry_add(summed, pc) : nullptr;
            if (e == nullptr || e->head == head || e->head != next_head || hoisted.dropped[pc])
                return nullptr;
            // Adds made on the loop's entry count its turns from the counter there.
            if (next_hoisted < hoisted.loops.size() && hoisted.loops[next_hoisted].loop == next_loop)
                return nullptr;
            for (std::size_t q = pc + 1; q <= e->head + 1; ++q) {
                if (q == region_end || q == segment_end || q == made_as_is_until)
                    return nullptr;
            }
            return e;
        };
        const entry_add* entering = nullptr; // the add waiting for its loop's first turn
        for (std::size_t pc = range.first; pc < range.end; ++pc) {
            ops_read += 1;
            assert(entering == nullptr || pc <= entering->head + 1);
            // The carried loop's values last only to its next block's run.
            if (pc + 1 != exit_values_pc && pc != exit_values_pc)
                exit_values_pc = SIZE_MAX;
            after_made_twice(pc);
            const op& o = code[pc];
            if (pc == region_end) {
                end_region(o.code, next_head == pc);
            } else if (pc == segment_end) {
                store_all_cached();
                begin_segment(code, structure, summed, next_loop, pc);
            }
            const loop_structure* const assumption =
                next_head == pc && !nest && pc >= made_as_is_until && !loops[next_loop].balanced
                    ? assumption_for(next_loop)
                    : nullptr;
            if (assumption != nullptr) {
                const std::size_t length = loops[next_loop].end - pc + 1;
                if (length <= twice_budget) {
                    twice_budget -= length;
                    make_unmade_move();
                    made_from = {next_loop,   next_head,  next_hoisted,      next_run,
                                 next_summed, summed_end, open_loops.size(), region_searched};
                    assumed_entry = getSize();
                    assumed_loop = next_loop;
                    now = assumption;
                }
            }
            // The loops whose head this is: loops[first_loop .. next_loop).
            const std::size_t first_loop = next_loop;
            for (; next_head == pc; next_head = head_of_next())
                open_loops.push_back({static_cast<std::uint32_t>(next_loop++)});
            // What each loop beginning here does on entry comes next.
            if (pc == head && first_loop != next_loop && !from_head.offset)
                record_head_entry(); // in the first making of a loop made twice
            bool head_block_done = false;
            if (first_loop != next_loop) {
                open_loop* const opened = open_loops.data() + open_loops.size() - (next_loop - first_loop);
                // Opens loops[from .. to), the outer first.
                const auto open_heads = [&](std::size_t from, std::size_t to) {
                    for (std::size_t i = from; i < to; ++i) {
                        if (!nest && now->loops[i].balanced)
                            begin_nest(code, *now, i, pc);
                        else if (nest && assumed_loop != no_loop && nest_root == assumed_loop &&
                                 own_cells_loop == no_loop && now->loops[i].balanced &&
                                 !is_summed(summed, loops[i].end))
                            begin_loop_own_cells(code, *now, i);
                        // Its adds made on entry, ahead of the turns.
                        const bool adds_on_entry =
                            next_hoisted < hoisted.loops.size() && hoisted.loops[next_hoisted].loop == i;
                        if (adds_on_entry)
                            emit_hoisted_adds(hoisted, hoisted.loops[next_hoisted++]);
                        if (i == first_loop || nest_root == i || own_cells_loop == i) {
                            // A summed loop's turns after the first do not
                            // come back to its head.
                            if (!is_summed(summed, loops[i].end))
                                pad_to(16);
                            opened[i - first_loop].head = here();
                        } else if (adds_on_entry) {
                            opened[i - first_loop].head = here();
                        } else {
                            opened[i - first_loop].head = opened[i - first_loop - 1].head;
                        }
                    }
                };
                // The innermost, when its body is one block, is made as such
                // a loop on its own, inside the heads of the others (`[[->>]<]`).
                const loop_info& inner = loops[next_loop - 1];
                const std::int32_t stride = code[inner.end].off; // a single-block loop's, where it is one
                const bool inner_alone = !nest && inner.single_block && stride != 0;
                if (inner_alone)
                    open_heads(first_loop, next_loop - 1); // which may begin a nest
                if (inner_alone && !nest) {
                    // Loops whose body is one block move p only at their end,
                    // by a fixed stride, so after the check on entry each turn
                    // needs only the bound it moves towards.
                    if (const auto carried = as_carried_loop(code, pc)) {
                        const auto body_run =
                            std::lower_bound(folded.runs.begin(), folded.runs.end(), pc + 1,
                                             [](const affine_run& r, std::size_t at) { return r.begin < at; });
                        emit_carried_loop(code, pc, *carried, folded,
                                          body_run != folded.runs.end() ? &*body_run : nullptr);
                        keep_exit_values(code, *carried);
                        pc = carried->end_pc;
                        open_loops.pop_back();
                        continue;
                    }
                    const bool can_pass = emit_block_check(o, pc);
                    const std::size_t body = jump_forward(form::jmp_rel32);
                    pad_to(16);
                    open_loops.back().head = here();
                    if (can_pass) {
                        if (const auto fail = emit_stride_check(o, stride))
                            stub(pc, *fail);
                    }
                    land(body);
                    head_block_done = true;
                } else {
                    open_heads(inner_alone ? next_loop - 1 : first_loop, next_loop);
                    head_block_done = nest.has_value();
                }
            }
            while (next_run < folded.runs.size() && folded.runs[next_run].begin < pc)
                ++next_run;
            if (next_run < folded.runs.size() && folded.runs[next_run].begin == pc) {
                const affine_run& run = folded.runs[next_run++];
                exit_values_in_use = exit_values_pc == pc && !nest;
                exit_values_pc = SIZE_MAX;
                while (next_summed < summed.loops.size() && summed.loops[next_summed].run < next_run - 1)
                    ++next_summed;
                const bool summed_body =
                    next_summed < summed.loops.size() && summed.loops[next_summed].run == next_run - 1;
                // The cells that a carried loop right after the run loads,
                // made in registers (see carried_preload).
                run_preloads into;
                into.fill(-1);
                std::uint32_t preloads = 0;
                const std::optional<carried_after> after =
                    summed_body ? std::nullopt : carried_loop_after(code, run.end);
                if (after && after->loop.cells <= most_run_preloads) {
                    for (std::uint32_t c = 0; c < run.cells; ++c) {
                        const std::int32_t off = folded.cells[run.first_cell + c].off - after->moved;
                        if (const std::optional<std::size_t> i = after->loop.index_of(off)) {
                            into[c] = static_cast<std::int8_t>(*i);
                            preloads |= 1U << *i;
                        }
                    }
                }
                const entry_add* ends_with_entry_add = summed_body ? nullptr : entry_add_at(run.end - 1);
                if (entering != nullptr && summed_body && run.begin == entering->head + 1) {
                    emit_affine_run(summed.entered, summed.entered.runs[entering->run]);
                    entering = nullptr;
                } else if (ends_with_entry_add != nullptr && ends_with_entry_add->before != entry_add::no_run) {
                    emit_affine_run(summed.entered, summed.entered.runs[ends_with_entry_add->before]);
                    entering = ends_with_entry_add;
                } else {
                    emit_affine_run(folded, run, preloads != 0 ? &into : nullptr);
                }
                exit_values_in_use = false;
                if (preloads != 0) {
                    for (std::size_t i = 0; i < most_run_preloads; ++i) {
                        if ((preloads >> i & 1) != 0)
                            mov(carried_register(i), run_preload_registers[i]);
                    }
                    preloaded = preloads;
                    preloaded_pc = after->head;
                }
                if (summed_body) {
                    const summed_loop& loop = summed.loops[next_summed++];
                    emit_summed_turns(summed, loop);
                    summed_end = loop.end;
                }
                ops_read += run.end - run.begin;
                pc = run.end - 1;
                continue;
            }
            switch (o.code) {
            case opcode::block:
                if (head_block_done || nest)
                    break;
                if (pc >= region_searched) {
                    const region r = find_region(code, structure, next_loop, pc, range.end);
                    ops_read += r.ops_read;
                    region_searched = r.end;
                    if (r.parts > 1) {
                        begin_region(code, structure, summed, next_loop, pc, r);
                        break;
                    }
                }
                if (!known_on_arrival(code, pc).contain(o.off, o.a))
                    emit_block_check(o, pc);
                break;
            case opcode::add:
                if (hoisted.dropped[pc])
                    break;
                if ((entering = entry_add_at(pc)) != nullptr)
                    break;
                if (const int r = reg_of(o.off); r >= 0)
                    add(cached8(r), o.a & 0xFF);
                else if (const auto i = carried_preload(code, pc)) {
                    const Xbyak::Reg32& r = carried_register(*i);
                    movzx(r, cell(o.off));
                    add(r.cvt8(), o.a & 0xFF);
                    mov(cell(o.off), r.cvt8());
                } else {
                    emit(form::add_cell_imm8, shift + o.off, o.a & 0xFF);
                    zero_flag_pc = pc;
                    zero_flag_end = getSize();
                }
                break;
            case opcode::set:
                if (const int r = reg_of(o.off); r >= 0)
                    mov(cached32(r), o.a & 0xFF);
                else if (const auto i = carried_preload(code, pc)) {
                    const Xbyak::Reg32& r = carried_register(*i);
                    mov(r, o.a & 0xFF);
                    mov(cell(o.off), r.cvt8());
                } else
                    emit(form::set_cell_imm8, shift + o.off, o.a & 0xFF);
                break;
            case opcode::output:
                load_esi(o.off);
                if (o.a == 1) {
                    jump(form::call_rel32, put_esi);
                    break;
                }
                mov(rdi, ptr[r13 + offsetof(native_context, out)]);
                mov(edx, o.a);
                call_saving(reinterpret_cast<const void*>(&output_bytes));
                break;
            case opcode::input:
                jump(form::call_rel32, get_eax);
                if (const int r = reg_of(o.off); r >= 0)
                    mov(cached32(r), eax);
                else
                    emit(form::store_al, shift + o.off);
                break;
            case opcode::multiply: {
                const std::size_t terms = terms_after(&o);
                emit_multiply(code, pc, terms);
                ops_read += terms;
                pc += terms;
                break;
            }
            case opcode::counted: {
                const std::size_t terms = terms_after(&o);
                emit_counted(code, pc, terms);
                ops_read += terms;
                pc += terms;
                break;
            }
            case opcode::term:
                break;
            case opcode::move:
                if (nest)
                    shift += o.a;
                else if (code[pc + 1].code == opcode::scan && next_head != pc + 1)
                    unmade_move += o.a; // made with the scan's first step
                else {
                    move_p(unmade_move + o.a);
                    unmade_move = 0;
                }
                break;
            case opcode::loop_end: {
                const open_loop loop = open_loops.back();
                open_loops.pop_back();
                if (pc == summed_end) {
                    // Its turns are all done, and its counter is 0.
                    if (nest && nest_root == loop.loop)
                        end_nest();
                    break;
                }
                const bool own_cells_end = own_cells_loop == loop.loop;
                if (nest) {
                    shift += o.off;
                    test_cell_at(0);
                } else if (zero_flag_pc == pc - 1 && zero_flag_end == getSize() &&
                           code[pc - 1].off == unmade_move + o.off && pc != made_as_is_until) {
                    // The add to the cell tested, just made, has set the
                    // zero flag for it: `-]`. p moves without changing it.
                    if (unmade_move + o.off != 0)
                        lea(r12, ptr[r12 + unmade_move + o.off]);
                    unmade_move = 0;
                } else {
                    if (unmade_move + o.off != 0)
                        move_p(unmade_move + o.off);
                    unmade_move = 0;
                    emit(form::test_cell, 0);
                }
                if (loop.loop == made_as_is_loop) {
                    // Its next turn goes back to the first making, while
                    // native_context::returns_to_assumed lasts.
                    const std::size_t turn = jump_forward(form::jne_rel32);
                    in_stubs([&] {
                        land(turn);
                        sub(qword[r13 + offsetof(native_context, returns_to_assumed)], 1);
                        jump(form::jge_rel32, getCode() + assumed_entry);
                        jump(form::jmp_rel32, getCode() + loop.head);
                    });
                    made_as_is_loop = no_loop;
                } else {
                    jump(form::jne_rel32, getCode() + loop.head);
                }
                if (own_cells_end)
                    end_loop_own_cells();
                if (nest && nest_root == loop.loop)
                    end_nest();
                if (loop.loop == assumed_loop) {
                    // Made once with its zero tests assumed: now as it is.
                    // A test inside another left its ways out before the
                    // other's.
                    std::stable_sort(assumed_exits.begin(), assumed_exits.end(),
                                     [](const assumed_exit& x, const assumed_exit& y) { return x.pc < y.pc; });
                    past_made_as_is = jump_forward(form::jmp_rel32);
                    made_as_is_until = pc + 1;
                    made_as_is_loop = assumed_loop;
                    pc = head_of(code, loops[assumed_loop]) - 1;
                    next_loop = made_from.next_loop;
                    next_head = made_from.next_head;
                    next_hoisted = made_from.next_hoisted;
                    next_run = made_from.next_run;
                    next_summed = made_from.next_summed;
                    summed_end = made_from.summed_end;
                    open_loops.resize(made_from.open_loops);
                    region_searched = made_from.region_searched;
                    assumed_loop = no_loop;
                    now = &structure;
                }
                break;
            }
            case opcode::unmatched_end:
                emit(form::test_cell, o.off);
                jump(form::jne_rel32, exit_unmatched);
                break;
            case opcode::invalid:
                load_esi(o.off);
                jump(form::call_rel32, put_esi);
                mov(eax, static_cast<int>(stop_reason::invalid_operant));
                if (nest)
                    store_all_cached();
                jump(form::jmp_rel32, exit_with_eax);
                break;
            case opcode::scan:
                if (const zero_test test = nest && now->zero_test_steps >= 0
                                               ? find_zero_test(code, pc, range.end, now->zero_test_steps)
                                               : zero_test{};
                    test.length != 0 && next_head >= pc + test.length) {
                    emit_assumed_zero_test(code, pc, test, now->zero_test_steps);
                    pc += test.length - 1;
                    break;
                }
                if (next_exit < assumed_exits.size() && assumed_exits[next_exit].pc == pc) {
                    // Where the first making goes on when this zero test
                    // does not end as it assumed, with r12 at p: from each
                    // place a test inside another may be made at.
                    make_unmade_move();
                    while (next_exit < assumed_exits.size() && assumed_exits[next_exit].pc == pc)
                        land(assumed_exits[next_exit++].jump);
                }
                emit_scan(o.a, known_before_scan(code, structure, pc));
                break;
            case opcode::end:
                mov(eax, static_cast<int>(stop_reason::end));
                jump(form::jmp_rel32, exit_with_eax);
                break;
            }
        }

        if (region_end == range.end)
            end_region(opcode::end, true);
        after_made_twice(range.end);
        if (range.end < code.size()) {
            // On past the range: the interpreter goes on from there.
            emit(form::mov_ecx_imm32, 0, static_cast<std::uint32_t>(range.end));
            mov(eax, left_range);
            jump(form::jmp_rel32, exit_with_eax_at_ecx);
        }
        emit_scan_stubs();

        // The same function entered at a loop head, apart from the rest so
        // that the code of a run from the start is laid out the same.
        entry_at_head = getCurr();
        emit_prologue();
        jmp(ptr[r13 + offsetof(native_context, enter)]);
        emit_enter_nest();
        pad_to(16);
        for (vector_factors& f : factor_pool) {
            L(f.at);
            for (const std::uint16_t w : f.words)
                dw(w);
        }
        for (linear_table& t : linear_pool) {
            L(t.at);
            for (const std::uint8_t b : ::linear_table(t.cells, t.factors))
                db(b);
        }

        // Past its half, the code has run into the stubs.
        if (getSize() > most_code(range))
            throw std::length_error("more code than the operations were thought to need");
        // Written, then made read-and-execute: never both at once.
        ready();
        setProtectModeRE();
    }

    const std::uint8_t* entry = nullptr;         // the generated function
    const std::uint8_t* entry_at_head = nullptr; // the same, going on at native_context::enter

    // Where the code goes on from the loop head it was compiled for.
    struct head_entry {
        std::optional<std::size_t> offset; // into the code; none when the head has no code of its own
        // Inside a nest, r12 there is `shift` away from p, and the nest's
        // cells lo .. hi, from r12, must be on the tape; `loads` is the cell
        // each register loads, from r12 (p's own for a register that holds
        // none: the jump back has just read it).
        bool in_nest = false;
        std::int32_t shift = 0;
        std::int32_t lo = 0, hi = -1;
        std::array<std::int64_t, cache_registers> loads{};
    };
    head_entry from_head;
    const std::uint8_t* enter_nest_code() const { return enter_nest; }

private:
    static_assert(std::tuple_size_v<decltype(native_context::nest_loads)> == cache_registers);

    void record_head_entry()
    {
        from_head.offset = getSize();
        if (!nest)
            return;
        from_head.in_nest = true;
        from_head.shift = shift;
        from_head.lo = nest_lo;
        from_head.hi = nest_hi;
        from_head.loads.fill(shift);
        for (const nest_cell& c : nest->cells())
            from_head.loads[c.reg] = c.offset;
    }
};

} // namespace

struct native_code {
    native_code(const program& ops, std::size_t head, op_range range, const tape* now) : code(ops, head, range, now)
    {
    }
    generator code;
};

std::uint64_t compile_work(const native_code& native)
{
    return native.code.ops_read;
}

void native_code_deleter::operator()(native_code* code) const
{
    delete code;
}

native_program compile_native(const program& code)
{
    return compile_native(code, no_head, whole(code));
}

native_program compile_native(const program& code, std::size_t head, op_range range, const tape* now)
{
    // Places in the code, stubs included, are kept in 32 bits, and jumps
    // reach 2^31 bytes; no text given on a command line comes near this.
    if (made_ops(range.end - range.first) > (std::numeric_limits<std::uint32_t>::max() / 4 - 4096) / max_bytes_per_op)
        return nullptr;
    const int saved_errno = errno;
    native_program result;
    try {
        result.reset(new native_code(code, head, range, now));
    } catch (...) {
        result.reset();
    }
    errno = saved_errno;
    return result;
}

namespace {

// Nothing when the run left the operations compiled, with `pc` where the
// interpreter goes on.
std::optional<stop_reason> run_from(const std::uint8_t* entry, const program& code, native_context& context,
                                    tape& t, std::FILE* in, std::FILE* out, std::size_t& pc)
{
    const int result = reinterpret_cast<entry_point>(const_cast<std::uint8_t*>(entry))(&context);
    t.p = context.p;
    if (result == resume_checked)
        return execute_checked(code, static_cast<std::size_t>(context.resume_pc), t, in, out);
    if (result == left_range) {
        pc = static_cast<std::size_t>(context.resume_pc);
        return std::nullopt;
    }
    return static_cast<stop_reason>(result);
}

} // namespace

stop_reason run_native(const native_code& native, const program& code, tape& t, std::FILE* in,
                       std::FILE* out)
{
    native_context context{t.memory, t.p, in, out};
    std::size_t pc = 0;
    return *run_from(native.code.entry, code, context, t, in, out, pc); // compiled whole, it never leaves
}

std::optional<stop_reason> run_native_from_head(const native_code& native, const program& code, tape& t,
                                                std::FILE* in, std::FILE* out, std::size_t& pc)
{
    const generator& g = native.code;
    const generator::head_entry& head = g.from_head;
    if (!head.offset)
        return std::nullopt;
    native_context context{t.memory, t.p, in, out};
    context.enter = g.getCode() + *head.offset;
    if (head.in_nest) {
        // The nest's check, made on its entry, is made here.
        const std::int64_t base = t.p - head.shift;
        if (head.lo <= head.hi && !(on_tape(base + head.lo) && on_tape(base + head.hi)))
            return std::nullopt;
        context.p = base;
        context.nest_loads = head.loads;
        context.nest_target = context.enter;
        context.enter = g.enter_nest_code();
    }
    return run_from(g.entry_at_head, code, context, t, in, out, pc);
}
