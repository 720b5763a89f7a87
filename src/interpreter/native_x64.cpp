#include "interpreter/native_x64.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>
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
class generator : public Xbyak::CodeGenerator {
    const Xbyak::RegExp current_cell = rbx + r12; // built once: xbyak's addresses are costly to make

    Xbyak::Address cell(std::int32_t off) { return byte[current_cell + off]; }

    void call_helper(const void* fn)
    {
        mov(rax, reinterpret_cast<std::uintptr_t>(fn));
        call(rax);
    }

    // putc_unlocked() on the stream in rdi, written out: store into the
    // stream's buffer while it has room, else let the library take over.
    void put_byte_inline(std::int32_t off)
    {
        Xbyak::Label slow, done;
        mov(rax, ptr[rdi + offsetof(FILE, _IO_write_ptr)]);
        cmp(rax, ptr[rdi + offsetof(FILE, _IO_write_end)]);
        jae(slow);
        movzx(ecx, cell(off));
        mov(byte[rax], cl);
        add(rax, 1);
        mov(ptr[rdi + offsetof(FILE, _IO_write_ptr)], rax);
        jmp(done);
        L(slow);
        movzx(esi, cell(off));
        mov(edx, 1);
        call_helper(reinterpret_cast<const void*>(&output_bytes));
        L(done);
    }

    // getc_unlocked() likewise, into the cell; 255 at end of input.
    void get_byte_inline(std::int32_t off)
    {
        Xbyak::Label slow, done;
        mov(rdi, ptr[r13 + offsetof(native_context, in)]);
        mov(rax, ptr[rdi + offsetof(FILE, _IO_read_ptr)]);
        cmp(rax, ptr[rdi + offsetof(FILE, _IO_read_end)]);
        jae(slow);
        movzx(ecx, byte[rax]);
        add(rax, 1);
        mov(ptr[rdi + offsetof(FILE, _IO_read_ptr)], rax);
        mov(cell(off), cl);
        jmp(done);
        L(slow);
        call_helper(reinterpret_cast<const void*>(&input_byte));
        mov(cell(off), al);
        L(done);
    }

public:
    // A buffer of the most code the operations can need; only the pages
    // written are ever backed by memory. Writable only, until ready.
    explicit generator(const program& code)
        : Xbyak::CodeGenerator(4096 + max_bytes_per_op * code.size(), Xbyak::DontSetProtectRWE)
    {
        using namespace Xbyak;
        // Where loops jump back to. Loops whose body is one block move p only
        // at their end, by a fixed stride, so after the check on entry each
        // turn needs only the bound it moves towards (none for stride 0).
        // Several loops can share one head (`[[`), and it is single-block
        // only when every loop that jumps back to it is, with one stride.
        struct loop_head {
            Label label;
            std::optional<std::int32_t> single_block_stride;
            bool every_loop_single_block = true;
        };
        std::unordered_map<std::size_t, loop_head> heads;
        for (std::size_t pc = 0; pc < code.size(); ++pc) {
            const op& o = code[pc];
            if (o.code != opcode::loop_end)
                continue;
            const auto target = static_cast<std::size_t>(o.a);
            loop_head& head = heads[target];
            bool one_block = code[target].code == opcode::block;
            for (std::size_t i = target + 1; i < pc && one_block; ++i) {
                const opcode c = code[i].code;
                one_block = c != opcode::block && c != opcode::move && c != opcode::scan &&
                            c != opcode::loop_end;
            }
            if (!one_block || (head.single_block_stride && *head.single_block_stride != o.off))
                head.every_loop_single_block = false;
            head.single_block_stride = o.off;
        }
        for (auto& [pc, head] : heads) {
            if (!head.every_loop_single_block)
                head.single_block_stride.reset();
        }

        struct resume_stub {
            std::size_t pc;
            Label label;
        };
        std::vector<resume_stub> stubs;
        Label exit, off_tape, unmatched;

        push(rbx);
        push(r12);
        push(r13);
        mov(r13, rdi);
        mov(rbx, ptr[r13 + offsetof(native_context, memory)]);
        mov(r12, ptr[r13 + offsetof(native_context, p)]);


        for (std::size_t pc = 0; pc < code.size(); ++pc) {
            const op& o = code[pc];
            const auto head = heads.find(pc);
            const bool single_block = head != heads.end() && head->second.single_block_stride;
            if (head != heads.end() && !single_block) {
                align(16);
                L(head->second.label);
            }
            switch (o.code) {
            case opcode::block: {
                stubs.push_back({pc, Label()});
                Label& fail = stubs.back().label;
                const std::int64_t span = static_cast<std::int64_t>(o.b) - o.a;
                if (span >= tape_size) {
                    jmp(fail, T_NEAR);
                    if (single_block)
                        L(head->second.label); // never reached: the check always fails
                    break;
                }
                // 0 <= p + a and p + b < size, as one unsigned comparison.
                lea(rax, ptr[r12 + o.a]);
                cmp(rax, static_cast<std::uint32_t>(tape_size - span));
                jae(fail, T_NEAR);
                if (single_block) {
                    const std::int32_t stride = *head->second.single_block_stride;
                    Label body;
                    jmp(body, T_NEAR);
                    align(16);
                    L(head->second.label);
                    if (stride > 0) {
                        cmp(r12, static_cast<int>(tape_size - o.b));
                        jge(fail, T_NEAR);
                    } else if (stride < 0) {
                        cmp(r12, -o.a);
                        jl(fail, T_NEAR);
                    }
                    L(body);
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
                mov(rdi, ptr[r13 + offsetof(native_context, out)]);
                if (o.a == 1) {
                    put_byte_inline(o.off);
                    break;
                }
                movzx(esi, cell(o.off));
                mov(edx, o.a);
                call_helper(reinterpret_cast<const void*>(&output_bytes));
                break;
            case opcode::input:
                get_byte_inline(o.off);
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
                jne(heads[static_cast<std::size_t>(o.a)].label, T_NEAR);
                break;
            case opcode::unmatched_end:
                cmp(cell(o.off), 0);
                jne(unmatched, T_NEAR);
                break;
            case opcode::invalid:
                mov(rdi, ptr[r13 + offsetof(native_context, out)]);
                movzx(esi, cell(o.off));
                mov(edx, 1);
                call_helper(reinterpret_cast<const void*>(&output_bytes));
                mov(eax, static_cast<int>(stop_reason::invalid_operant));
                jmp(exit, T_NEAR);
                break;
            case opcode::scan:
                mov(rdi, rbx);
                mov(rsi, r12);
                mov(rdx, static_cast<std::int64_t>(o.a));
                call_helper(reinterpret_cast<const void*>(&scan_to_zero));
                test(rax, rax);
                js(off_tape, T_NEAR);
                mov(r12, rax);
                break;
            case opcode::end:
                mov(eax, static_cast<int>(stop_reason::end));
                jmp(exit, T_NEAR);
                break;
            }
        }

        for (resume_stub& stub : stubs) {
            L(stub.label);
            mov(qword[r13 + offsetof(native_context, resume_pc)], static_cast<std::uint32_t>(stub.pc));
            mov(eax, resume_checked);
            jmp(exit, T_NEAR);
        }
        L(off_tape);
        mov(eax, static_cast<int>(stop_reason::pointer_out_of_range));
        jmp(exit, T_NEAR);
        L(unmatched);
        mov(eax, static_cast<int>(stop_reason::unmatched_close));
        L(exit);
        mov(ptr[r13 + offsetof(native_context, p)], r12);
        pop(r13);
        pop(r12);
        pop(rbx);
        ret();

        // Written, then made read-and-execute: never both at once.
        ready();
        setProtectModeRE();
    }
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
    const int result = native.code.getCode<entry_point>()(&context);
    t.p = context.p;
    if (result == resume_checked)
        return execute_checked(code, static_cast<std::size_t>(context.resume_pc), t, in, out);
    return static_cast<stop_reason>(result);
}
