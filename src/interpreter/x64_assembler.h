#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// xbyak includes <iostream> for one debug message, which NDEBUG leaves out;
// keeping <iostream> out spares every run the standard streams' static
// set-up, a quarter of the start-up time.
#ifndef NDEBUG
#define NDEBUG
#endif
#define _GLIBCXX_IOSTREAM 1
#include <xbyak/xbyak.h>

// The instructions that native code is mostly made of, and how they are
// encoded fast.
//
// Register use: rbx = tape memory, r12 = p. Cells are named by their offset
// from p: [rbx + r12 + off].
//
// xbyak takes 15 to 60 ns to encode an instruction, most of it spent
// building and checking operands, and a large text makes over a hundred
// thousand instructions. Nearly all of them are a few forms repeated on the
// cells near p, so each form is encoded by xbyak once per offset and copied
// after that, with its immediate or jump displacement (always an
// instruction's last bytes) put in place. Jumps go to addresses, not xbyak
// labels: backward jumps know their target, and a forward jump is emitted
// with a placeholder displacement and patched once its target is reached.
enum class form : std::uint8_t {
    // On a cell near p:
    add_cell_imm8,  // add byte [cell], imm8
    set_cell_imm8,  // mov byte [cell], imm8
    test_cell,      // cmp byte [cell], 0
    load_cell_esi,  // movzx esi, byte [cell]
    load_cell_eax,  // movzx eax, byte [cell]
    add_al_to_cell, // add byte [cell], al
    add_cl_to_cell, // add byte [cell], cl
    store_al,       // mov byte [cell], al
    address_rax,    // lea rax, [r12 + off]
    // With no cell (off is 0):
    add_p_imm8,    // add r12, imm8 (sign-extended)
    cmp_p_imm32,   // cmp r12, imm32, for immediates that need all 32 bits
    count_down_ecx, // sub ecx, 1
    cmp_rax_imm32, // cmp rax, imm32, for immediates that need all 32 bits
    mov_ecx_imm32, // mov ecx, imm32
    mov_edx_imm32, // mov edx, imm32
    call_rel32,
    jmp_rel32,
    jae_rel32,
    jne_rel32,
    jl_rel32,
    jge_rel32,
    jg_rel32,
    je_rel32,
    js_rel32,
    count,
};

// One instruction's bytes, as xbyak made them.
struct encoding {
    std::uint64_t bytes = 0;
    std::uint8_t size = 0; // 0: not made yet
};

// xbyak's code generator with the forms above, into a buffer of `size`
// bytes that is writable only, until the owner makes it executable.
class assembler : public Xbyak::CodeGenerator {
public:
    explicit assembler(std::size_t size) : Xbyak::CodeGenerator(size, Xbyak::DontSetProtectRWE) {}

    // Emits `f` on the cell p + off (0 for forms without a cell), with
    // `value` its immediate or displacement.
    void emit(form f, std::int32_t off, std::uint32_t value = 0);

    // Jumps and calls: a backward one to its target (a jump in its short
    // form when the target is near), a forward one with a placeholder,
    // returning where to patch it with land().
    void jump(form f, const std::uint8_t* target);
    std::size_t jump_forward(form f);
    // Points the forward jump whose displacement is at `at` to here.
    void land(std::size_t at) { rewrite(at, getSize() - (at + 4), 4); }

    // p += amount.
    void move_p(std::int32_t amount);

    // No-operations up to the next multiple of `boundary` (a power of two
    // up to 64), where a loop's head goes. xbyak's align() writes them a
    // byte at a time, the most of all the work in a text of small loops.
    void pad_to(std::size_t boundary);

    // A cell's operand, for the instructions that are not forms.
    Xbyak::Address cell(std::int32_t off) { return byte[current_cell + off]; }

    // Calls a function of the library through rax.
    void call_helper(const void* fn)
    {
        mov(rax, reinterpret_cast<std::uintptr_t>(fn));
        call(rax);
    }

private:
    const Xbyak::RegExp current_cell = rbx + r12; // built once: xbyak's addresses are costly to make

    // The cells whose forms are kept, as offsets from p.
    static constexpr std::int32_t near_cells = 64;
    std::array<encoding, static_cast<std::size_t>(form::count) * 2 * near_cells> encodings{};

    void encode(form f, std::int32_t off, std::uint32_t value);
};
