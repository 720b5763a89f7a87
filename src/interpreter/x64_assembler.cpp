#include "interpreter/x64_assembler.h"

#include <algorithm>
#include <cstring>

namespace {

// How many of a form's last bytes are its immediate or displacement.
unsigned patch_size(form f)
{
    switch (f) {
    case form::add_cell_imm8:
    case form::set_cell_imm8:
    case form::add_p_imm8:
        return 1;
    case form::test_cell:
    case form::load_cell_esi:
    case form::load_cell_eax:
    case form::add_al_to_cell:
    case form::add_cl_to_cell:
    case form::store_al:
    case form::address_rax:
    case form::count_down_ecx:
        return 0;
    default:
        return 4;
    }
}

// `e` with `value` in place of its last `patch` bytes.
std::uint64_t patched(const encoding& e, unsigned patch, std::uint64_t value)
{
    if (patch == 0)
        return e.bytes;
    const unsigned shift = 8 * (e.size - patch);
    const std::uint64_t mask = ((std::uint64_t{1} << (8 * patch)) - 1) << shift;
    return (e.bytes & ~mask) | ((value << shift) & mask);
}

} // namespace

// Encodes `f` with xbyak.
void assembler::encode(form f, std::int32_t off, std::uint32_t value)
{
    const auto operand = [this, off] { return cell(off); };
    const auto target = [this, value] { return getCurr() + 6 + static_cast<std::int32_t>(value); };
    switch (f) {
    case form::add_cell_imm8: add(operand(), value); break;
    case form::set_cell_imm8: mov(operand(), value); break;
    case form::test_cell: cmp(operand(), 0); break;
    case form::load_cell_esi: movzx(esi, operand()); break;
    case form::load_cell_eax: movzx(eax, operand()); break;
    case form::add_al_to_cell: add(operand(), al); break;
    case form::add_cl_to_cell: add(operand(), cl); break;
    case form::store_al: mov(operand(), al); break;
    case form::address_rax: lea(rax, ptr[r12 + off]); break;
    case form::add_p_imm8: add(r12, static_cast<std::int8_t>(value)); break;
    case form::cmp_p_imm32: cmp(r12, value); break;
    case form::count_down_ecx: sub(ecx, 1); break;
    case form::cmp_rax_imm32: cmp(rax, value); break;
    case form::mov_ecx_imm32: mov(ecx, value); break;
    case form::mov_edx_imm32: mov(edx, value); break;
    // A 32-bit displacement is relative to the jump's end: 5 bytes on from
    // its start for call and jmp, 6 for the conditional jumps.
    case form::call_rel32: call(getCurr() + 5 + static_cast<std::int32_t>(value)); break;
    case form::jmp_rel32: jmp(getCurr() + 5 + static_cast<std::int32_t>(value), T_NEAR); break;
    case form::jae_rel32: jae(target()); break;
    case form::jne_rel32: jne(target()); break;
    case form::jl_rel32: jl(target()); break;
    case form::jge_rel32: jge(target()); break;
    case form::jg_rel32: jg(target()); break;
    case form::je_rel32: je(target()); break;
    case form::js_rel32: js(target()); break;
    case form::count: break;
    }
}

void assembler::emit(form f, std::int32_t off, std::uint32_t value)
{
    if (off < -near_cells || off >= near_cells) {
        encode(f, off, value);
        return;
    }
    encoding& e = encodings[static_cast<std::size_t>(f) * 2 * near_cells + static_cast<std::size_t>(off + near_cells)];
    const unsigned patch = patch_size(f);
    const std::size_t at = getSize();
    if (e.size != 0) {
        // One 8-byte write: rewrite() goes a byte at a time. The buffer is
        // ours and writable until the code is made executable.
        const std::uint64_t bytes = patched(e, patch, value);
        setSize(at + sizeof bytes); // room for the whole word, or xbyak's error
        std::memcpy(const_cast<std::uint8_t*>(getCode()) + at, &bytes, sizeof bytes);
        setSize(at + e.size);
        return;
    }
    encode(f, off, value);
    const std::size_t size = getSize() - at;
    if (size > sizeof e.bytes)
        return;
    encoding made{0, static_cast<std::uint8_t>(size)};
    std::memcpy(&made.bytes, getCode() + at, size);
    // Kept only if its immediate is where copies will put theirs.
    if (patched(made, patch, value) == made.bytes)
        e = made;
}

namespace {

// The first byte of a jump's two-byte form, or 0 for a call, which has none.
std::uint8_t short_opcode(form f)
{
    switch (f) {
    case form::jmp_rel32:
        return 0xEB;
    case form::jae_rel32:
        return 0x73;
    case form::jne_rel32:
        return 0x75;
    case form::jl_rel32:
        return 0x7C;
    case form::jge_rel32:
        return 0x7D;
    case form::jg_rel32:
        return 0x7F;
    case form::je_rel32:
        return 0x74;
    case form::js_rel32:
        return 0x78;
    default:
        return 0;
    }
}

} // namespace

void assembler::jump(form f, const std::uint8_t* target)
{
    // A short loop jumps back in two bytes rather than six: more of a text
    // of small loops fits in the caches, and in memory.
    const std::ptrdiff_t short_distance = target - (getCurr() + 2);
    if (const std::uint8_t opcode = short_opcode(f); opcode != 0 && short_distance >= -128 && short_distance < 0) {
        db(opcode);
        db(static_cast<std::uint8_t>(short_distance));
        return;
    }
    const std::size_t size = f == form::jmp_rel32 || f == form::call_rel32 ? 5 : 6;
    emit(f, 0, static_cast<std::uint32_t>(target - (getCurr() + size)));
}

std::size_t assembler::jump_forward(form f)
{
    emit(f, 0, 0);
    return getSize() - 4;
}

void assembler::move_p(std::int32_t amount)
{
    if (amount >= -128 && amount < 128)
        emit(form::add_p_imm8, 0, static_cast<std::uint32_t>(amount));
    else
        add(r12, amount);
}

void assembler::pad_to(std::size_t boundary)
{
    // The longest no-operation the processors decode well, and its shorter
    // forms: nop_bytes[n - 1] is n bytes long.
    static constexpr std::uint8_t nop_bytes[9][9] = {
        {0x90},
        {0x66, 0x90},
        {0x0F, 0x1F, 0x00},
        {0x0F, 0x1F, 0x40, 0x00},
        {0x0F, 0x1F, 0x44, 0x00, 0x00},
        {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
        {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
        {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    std::size_t at = getSize();
    std::size_t left = (boundary - reinterpret_cast<std::uintptr_t>(getCurr()) % boundary) % boundary;
    setSize(at + left); // room for them all, or xbyak's error
    auto* const code = const_cast<std::uint8_t*>(getCode());
    while (left > 0) {
        const std::size_t n = std::min<std::size_t>(left, sizeof nop_bytes[0]);
        std::memcpy(code + at, nop_bytes[n - 1], n);
        at += n;
        left -= n;
    }
}
