#include "interpreter/native_x64.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <algorithm>
#include <vector>

// xbyak includes <iostream> for one debug message, which NDEBUG leaves out;
// keeping <iostream> out spares every run the standard streams' static
// set-up, a quarter of the start-up time.
#ifndef NDEBUG
#define NDEBUG
#endif
#define _GLIBCXX_IOSTREAM 1
#include <xbyak/xbyak.h>

#include "interpreter/closed_forms.h"
#include "interpreter/execute.h"

namespace {

// What generated code reads and writes besides the tape.
struct native_context {
    std::uint8_t* memory;
    std::int64_t p;
    std::FILE* in;
    std::FILE* out;
    std::int64_t resume_pc; // where checked mode takes over
};

// More than any operation's code, its term's code or its resume stub; a
// program that needs more falls back to the interpreter.
constexpr std::size_t max_bytes_per_op = 128;

// The generated function's result: a stop_reason, or this.
constexpr int resume_checked = 100;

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

// Register use: rbx = tape memory, r12 = p, r13 = native_context. All three
// survive the calls to helpers.
//
// Jumps go to addresses, not xbyak labels, whose bookkeeping would cost more
// than the rest of the compilation: backward jumps know their target, and a
// forward jump is emitted with a zero displacement and patched once its
// target is reached.
class generator : public Xbyak::CodeGenerator {
    const Xbyak::RegExp current_cell = rbx + r12; // built once: xbyak's addresses are costly to make

    // Shared exits, emitted ahead of the entry point so that every jump to
    // them is a backward one.
    const std::uint8_t* exit_with_eax = nullptr;
    const std::uint8_t* exit_off_tape = nullptr;
    const std::uint8_t* exit_unmatched = nullptr;
    const std::uint8_t* exit_resume_at_ecx = nullptr;

    // Operands for the cells near p, made once: xbyak's addresses are costly
    // to build, and most operations use one of these.
    static constexpr std::int32_t near_cells = 64;
    std::vector<Xbyak::Address> near_cell_operands;

    Xbyak::Address cell(std::int32_t off)
    {
        if (off >= -near_cells && off < near_cells)
            return near_cell_operands[static_cast<std::size_t>(off + near_cells)];
        return byte[current_cell + off];
    }

    void call_helper(const void* fn)
    {
        mov(rax, reinterpret_cast<std::uintptr_t>(fn));
        call(rax);
    }

    // The position of the displacement of the jump just emitted.
    std::size_t displacement_at() const { return getSize() - 4; }
    // Points the forward jump whose displacement is at `at` to here.
    void land(std::size_t at) { rewrite(at, getSize() - (at + 4), 4); }

    // Shared subroutines, emitted ahead of the entry point and called with
    // a direct call: one or two instructions at each `.` and `,`.
    const std::uint8_t* put_esi = nullptr; // writes the byte in esi
    const std::uint8_t* get_eax = nullptr; // reads a byte into eax, 255 at end

    // putc_unlocked() and getc_unlocked(), written out: use the stream's
    // buffer while it has room, else let the library take over.
    void emit_io_subroutines()
    {
        put_esi = getCurr();
        mov(rdi, ptr[r13 + offsetof(native_context, out)]);
        mov(rax, ptr[rdi + offsetof(FILE, _IO_write_ptr)]);
        cmp(rax, ptr[rdi + offsetof(FILE, _IO_write_end)]);
        jae(getCurr());
        std::size_t slow = displacement_at();
        mov(byte[rax], sil);
        add(rax, 1);
        mov(ptr[rdi + offsetof(FILE, _IO_write_ptr)], rax);
        ret();
        land(slow);
        mov(edx, 1);
        sub(rsp, 8); // the call into the library wants the stack 16-byte aligned
        call_helper(reinterpret_cast<const void*>(&output_bytes));
        add(rsp, 8);
        ret();

        get_eax = getCurr();
        mov(rdi, ptr[r13 + offsetof(native_context, in)]);
        mov(rax, ptr[rdi + offsetof(FILE, _IO_read_ptr)]);
        cmp(rax, ptr[rdi + offsetof(FILE, _IO_read_end)]);
        jae(getCurr());
        slow = displacement_at();
        movzx(ecx, byte[rax]);
        add(rax, 1);
        mov(ptr[rdi + offsetof(FILE, _IO_read_ptr)], rax);
        mov(eax, ecx);
        ret();
        land(slow);
        sub(rsp, 8);
        call_helper(reinterpret_cast<const void*>(&input_byte));
        add(rsp, 8);
        ret();
    }

    void emit_exits()
    {
        exit_off_tape = getCurr();
        mov(eax, static_cast<int>(stop_reason::pointer_out_of_range));
        jmp(getCurr(), T_NEAR);
        const std::size_t off_tape_jump = displacement_at();
        exit_unmatched = getCurr();
        mov(eax, static_cast<int>(stop_reason::unmatched_close));
        jmp(getCurr(), T_NEAR);
        const std::size_t unmatched_jump = displacement_at();
        exit_resume_at_ecx = getCurr();
        mov(ptr[r13 + offsetof(native_context, resume_pc)], rcx);
        mov(eax, resume_checked);
        land(off_tape_jump);
        land(unmatched_jump);
        exit_with_eax = getCurr();
        mov(ptr[r13 + offsetof(native_context, p)], r12);
        pop(r13);
        pop(r12);
        pop(rbx);
        ret();
    }

public:
    // A buffer of the most code the operations can need; only the pages
    // written are ever backed by memory. Writable only, until ready.
    explicit generator(const program& code)
        : Xbyak::CodeGenerator(4096 + max_bytes_per_op * code.size(), Xbyak::DontSetProtectRWE)
    {
        for (std::int32_t off = -near_cells; off < near_cells; ++off)
            near_cell_operands.push_back(byte[current_cell + off]);
        // Where loops jump back to. Loops whose body is one block move p only
        // at their end, by a fixed stride, so after the check on entry each
        // turn needs only the bound it moves towards (none for stride 0).
        // Several loops can share one head (`[[`), and it is single-block
        // only when every loop that jumps back to it is, with one stride.
        struct loop_head {
            std::size_t pc;
            const std::uint8_t* address = nullptr;
            std::optional<std::int32_t> single_block_stride;
            bool every_loop_single_block = true;
        };
        std::vector<loop_head> heads; // in order of pc
        for (std::size_t pc = 0; pc < code.size(); ++pc) {
            const op& o = code[pc];
            if (o.code != opcode::loop_end)
                continue;
            const auto target = static_cast<std::size_t>(o.a);
            bool one_block = code[target].code == opcode::block;
            for (std::size_t i = target + 1; i < pc && one_block; ++i) {
                const opcode c = code[i].code;
                one_block = c != opcode::block && c != opcode::move && c != opcode::scan &&
                            c != opcode::loop_end;
            }
            heads.push_back({target, nullptr, o.off, one_block});
        }
        std::sort(heads.begin(), heads.end(),
                  [](const loop_head& x, const loop_head& y) { return x.pc < y.pc; });
        std::size_t kept = 0;
        for (const loop_head& h : heads) {
            if (kept > 0 && heads[kept - 1].pc == h.pc) {
                loop_head& first = heads[kept - 1];
                first.every_loop_single_block = first.every_loop_single_block && h.every_loop_single_block &&
                                                first.single_block_stride == h.single_block_stride;
            } else {
                heads[kept++] = h;
            }
        }
        heads.resize(kept);
        for (loop_head& head : heads) {
            if (!head.every_loop_single_block)
                head.single_block_stride.reset();
        }
        const auto head_at = [&heads](std::size_t pc) {
            return std::lower_bound(heads.begin(), heads.end(), pc,
                                    [](const loop_head& h, std::size_t at) { return h.pc < at; });
        };

        // Failed block checks jump forward to a stub at the end that names
        // the block; these are the jumps to patch.
        struct resume_stub {
            std::size_t pc;
            std::size_t jump;
        };
        std::vector<resume_stub> stubs;

        emit_exits();
        emit_io_subroutines();
        entry = getCurr();
        push(rbx);
        push(r12);
        push(r13);
        mov(r13, rdi);
        mov(rbx, ptr[r13 + offsetof(native_context, memory)]);
        mov(r12, ptr[r13 + offsetof(native_context, p)]);

        auto next_head = heads.begin();
        for (std::size_t pc = 0; pc < code.size(); ++pc) {
            const op& o = code[pc];
            loop_head* const head = next_head != heads.end() && next_head->pc == pc ? &*next_head++ : nullptr;
            const bool single_block = head != nullptr && head->single_block_stride;
            if (head != nullptr && !single_block) {
                align(16);
                head->address = getCurr();
            }
            switch (o.code) {
            case opcode::block: {
                const std::int64_t span = static_cast<std::int64_t>(o.b) - o.a;
                if (span >= tape_size) {
                    jmp(getCurr(), T_NEAR);
                    stubs.push_back({pc, displacement_at()});
                    if (single_block)
                        head->address = getCurr(); // never reached: the check always fails
                    break;
                }
                // 0 <= p + a and p + b < size, as one unsigned comparison.
                lea(rax, ptr[r12 + o.a]);
                cmp(rax, static_cast<std::uint32_t>(tape_size - span));
                jae(getCurr());
                stubs.push_back({pc, displacement_at()});
                if (single_block) {
                    const std::int32_t stride = *head->single_block_stride;
                    jmp(getCurr(), T_NEAR);
                    const std::size_t body = displacement_at();
                    align(16);
                    head->address = getCurr();
                    if (stride > 0) {
                        cmp(r12, static_cast<int>(tape_size - o.b));
                        jge(getCurr());
                        stubs.push_back({pc, displacement_at()});
                    } else if (stride < 0) {
                        cmp(r12, -o.a);
                        jl(getCurr());
                        stubs.push_back({pc, displacement_at()});
                    }
                    land(body);
                }
                break;
            }
            case opcode::add:
                add(cell(o.off), o.a & 0xFF);
                break;
            case opcode::set:
                mov(cell(o.off), o.a & 0xFF);
                break;
            case opcode::output:
                movzx(esi, cell(o.off));
                if (o.a == 1) {
                    call(put_esi);
                    break;
                }
                mov(rdi, ptr[r13 + offsetof(native_context, out)]);
                mov(edx, o.a);
                call_helper(reinterpret_cast<const void*>(&output_bytes));
                break;
            case opcode::input:
                call(get_eax);
                mov(cell(o.off), al);
                break;
            case opcode::multiply:
                movzx(eax, cell(o.off));
                for (std::int32_t i = 1; i <= o.b; ++i) {
                    const op& term = code[pc + static_cast<std::size_t>(i)];
                    if (term.a == 0)
                        continue;
                    if (term.a == 1) {
                        add(cell(term.off), al);
                    } else {
                        imul(ecx, eax, term.a);
                        add(cell(term.off), cl);
                    }
                }
                mov(cell(o.off), 0);
                pc += static_cast<std::size_t>(o.b);
                break;
            case opcode::counted:
                mov(rdi, rbx);
                mov(rsi, r12);
                mov(rdx, reinterpret_cast<std::uintptr_t>(&o));
                call_helper(reinterpret_cast<const void*>(&run_counted));
                pc += static_cast<std::size_t>(o.b);
                break;
            case opcode::term:
                break;
            case opcode::move:
                add(r12, o.a);
                break;
            case opcode::loop_end:
                if (o.off != 0)
                    add(r12, o.off);
                cmp(cell(0), 0);
                jne(head_at(static_cast<std::size_t>(o.a))->address);
                break;
            case opcode::unmatched_end:
                cmp(cell(o.off), 0);
                jne(exit_unmatched);
                break;
            case opcode::invalid:
                movzx(esi, cell(o.off));
                call(put_esi);
                mov(eax, static_cast<int>(stop_reason::invalid_operant));
                jmp(exit_with_eax, T_NEAR);
                break;
            case opcode::scan:
                mov(rdi, rbx);
                mov(rsi, r12);
                mov(rdx, static_cast<std::int64_t>(o.a));
                call_helper(reinterpret_cast<const void*>(&scan_to_zero));
                test(rax, rax);
                js(exit_off_tape);
                mov(r12, rax);
                break;
            case opcode::end:
                mov(eax, static_cast<int>(stop_reason::end));
                jmp(exit_with_eax, T_NEAR);
                break;
            }
        }

        for (const resume_stub& stub : stubs) {
            land(stub.jump);
            mov(ecx, static_cast<std::uint32_t>(stub.pc));
            jmp(exit_resume_at_ecx, T_NEAR);
        }

        // Written, then made read-and-execute: never both at once.
        ready();
        setProtectModeRE();
    }

    const std::uint8_t* entry = nullptr;
};

} // namespace

struct native_code {
    explicit native_code(const program& ops) : code(ops) {}
    generator code;
};

void native_code_deleter::operator()(native_code* code) const
{
    delete code;
}

native_program compile_native(const program& code)
{
    const int saved_errno = errno;
    native_program result;
    try {
        result.reset(new native_code(code));
    } catch (...) {
        result.reset();
    }
    errno = saved_errno;
    return result;
}

stop_reason run_native(const native_code& native, const program& code, tape& t, std::FILE* in,
                       std::FILE* out)
{
    native_context context{t.memory, t.p, in, out, 0};
    const int result = reinterpret_cast<entry_point>(const_cast<std::uint8_t*>(native.code.entry))(&context);
    t.p = context.p;
    if (result == resume_checked)
        return execute_checked(code, static_cast<std::size_t>(context.resume_pc), t, in, out);
    return static_cast<stop_reason>(result);
}
