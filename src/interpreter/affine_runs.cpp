#include "interpreter/affine_runs.h"

#include <array>
#include <cstddef>

namespace {

// A cell's value while the run is read: constant + sum of factor * source.
struct expression {
    std::int32_t off = 0;
    std::uint8_t constant = 0;
    std::uint32_t sources = 0;
    std::array<affine_source, max_cell_sources> source{};
    // Set to a value other than 0 before anything else in the run changed
    // it: a backend may not have its value on entry at hand (see
    // nest_registers.h), so it is written even when it ends as it began.
    bool set_first = false;
    bool changed = false;

    bool is_identity() const
    {
        return constant == 0 && sources == 1 && source[0].off == off && source[0].factor == 1;
    }
    // Nothing but a constant added to the cell's own value, or a constant.
    bool is_simple() const
    {
        return sources == 0 || (sources == 1 && source[0].off == off && source[0].factor == 1);
    }
    bool reads(std::int32_t cell) const
    {
        for (std::uint32_t i = 0; i < sources; ++i) {
            if (source[i].off == cell)
                return true;
        }
        return false;
    }
    // this += factor * e; false when it would need too many sources.
    bool add_scaled(const expression& e, std::uint8_t factor)
    {
        constant = static_cast<std::uint8_t>(constant + factor * e.constant);
        for (std::uint32_t i = 0; i < e.sources; ++i) {
            const auto f = static_cast<std::uint8_t>(factor * e.source[i].factor);
            std::uint32_t j = 0;
            while (j < sources && source[j].off != e.source[i].off)
                ++j;
            if (j == sources) {
                if (f == 0)
                    continue;
                if (sources == max_cell_sources)
                    return false;
                source[sources++] = {e.source[i].off, f};
                continue;
            }
            source[j].factor = static_cast<std::uint8_t>(source[j].factor + f);
            if (source[j].factor == 0)
                source[j] = source[--sources];
        }
        return true;
    }
};

// The cells a run has read or changed so far.
struct run_state {
    std::array<expression, max_run_cells> cells{};
    std::uint32_t count = 0;
    bool has_multiply = false;
    // Cells known to be 0 on entry to the run.
    zero_cells_at zeros{};

    void reset()
    {
        count = 0;
        has_multiply = false;
        zeros.cells = 0;
    }

    bool zero_on_entry(std::int32_t off) const
    {
        return zeros.zero(off);
    }

    expression* find(std::int32_t off)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (cells[i].off == off)
                return &cells[i];
        }
        if (count == max_run_cells)
            return nullptr;
        expression& e = cells[count++];
        e = expression{};
        e.off = off;
        if (!zero_on_entry(off)) {
            e.sources = 1;
            e.source[0] = {off, 1};
        }
        return &e;
    }

    // Applies the operation at code[pc] (with its terms); false when it does
    // not fit in the limits, which leaves a multiply half applied.
    bool apply(const program& code, std::size_t pc)
    {
        const op& o = code[pc];
        expression* e = find(o.off);
        if (e == nullptr)
            return false;
        switch (o.code) {
        case opcode::add:
            e->constant = static_cast<std::uint8_t>(e->constant + o.a);
            e->changed = true;
            return true;
        case opcode::set:
            e->set_first = e->set_first || (!e->changed && o.a != 0);
            e->changed = true;
            e->constant = static_cast<std::uint8_t>(o.a);
            e->sources = 0;
            return true;
        case opcode::multiply: {
            const expression counter = *e;
            for (std::size_t i = 1; code[pc + i].code == opcode::term; ++i) {
                expression* target = find(code[pc + i].off);
                if (target == nullptr || !target->add_scaled(counter, static_cast<std::uint8_t>(code[pc + i].a)))
                    return false;
                target->changed = true;
            }
            e->constant = 0;
            e->sources = 0;
            e->changed = true;
            has_multiply = true;
            return true;
        }
        default:
            return false;
        }
    }
};

// Adds the run of operations [begin, end) to `out` when it is worth it and
// an order within the limits exists.
void close_run(const run_state& state, std::size_t begin, std::size_t end, affine_runs& out)
{
    if (!state.has_multiply || begin >= end)
        return;
    std::array<const expression*, max_run_cells> pending{};
    std::array<const expression*, max_run_cells> simple{};
    std::uint32_t pending_count = 0, simple_count = 0;
    for (std::uint32_t i = 0; i < state.count; ++i) {
        const expression& e = state.cells[i];
        if (e.is_identity() || (e.sources == 0 && e.constant == 0 && !e.set_first && state.zero_on_entry(e.off)))
            continue;
        if (e.is_simple())
            simple[simple_count++] = &e;
        else
            pending[pending_count++] = &e;
    }
    std::array<std::int32_t, max_saved> saved{};
    std::uint32_t saved_count = 0;
    const auto is_saved = [&](std::int32_t off) {
        for (std::uint32_t i = 0; i < saved_count; ++i) {
            if (saved[i] == off)
                return true;
        }
        return false;
    };
    std::array<const expression*, max_run_cells> order{};
    std::uint32_t ordered = 0;
    // Cells that depend on others go first, each once no other still reads
    // its value on entry; the simple ones read only themselves, so they go
    // last. A cycle (two cells swapping) is broken by saving a value.
    while (pending_count > 0) {
        std::uint32_t pick = pending_count;
        for (std::uint32_t i = 0; i < pending_count && pick == pending_count; ++i) {
            const std::int32_t off = pending[i]->off;
            bool read_by_other = false;
            for (std::uint32_t j = 0; j < pending_count && !read_by_other; ++j)
                read_by_other = j != i && pending[j]->reads(off) && !is_saved(off);
            if (!read_by_other)
                pick = i;
        }
        if (pick == pending_count) {
            if (saved_count == max_saved)
                return;
            saved[saved_count++] = pending[0]->off;
            continue;
        }
        order[ordered++] = pending[pick];
        pending[pick] = pending[--pending_count];
    }
    for (std::uint32_t i = 0; i < simple_count; ++i)
        order[ordered++] = simple[i];

    affine_run run{};
    run.begin = static_cast<std::uint32_t>(begin);
    run.end = static_cast<std::uint32_t>(end);
    run.first_cell = static_cast<std::uint32_t>(out.cells.size());
    run.cells = ordered;
    run.first_saved = static_cast<std::uint32_t>(out.saved_offsets.size());
    run.saved = saved_count;
    for (std::uint32_t i = 0; i < ordered; ++i) {
        const expression& e = *order[i];
        out.cells.push_back({e.off, e.constant, static_cast<std::uint32_t>(out.sources.size()), e.sources});
        for (std::uint32_t s = 0; s < e.sources; ++s)
            out.sources.push_back(e.source[s]);
    }
    for (std::uint32_t i = 0; i < saved_count; ++i)
        out.saved_offsets.push_back(saved[i]);
    out.runs.push_back(run);
}

bool is_arithmetic(opcode c)
{
    return c == opcode::add || c == opcode::set || c == opcode::multiply;
}

// Reads the operations [begin, end), all add, set or multiply, into runs.
void read_stretch(const program& code, const std::vector<bool>& dropped, std::size_t begin, std::size_t end,
                  const zero_cells_at& zeros, affine_runs& out)
{
    run_state state;
    state.zeros = zeros;
    for (std::size_t pc = begin; pc < end; ++pc) {
        const op& o = code[pc];
        const std::size_t next = pc + 1 + (o.code == opcode::multiply ? terms_after(&o) : 0);
        if (dropped[pc])
            continue;
        bool fits;
        if (o.code == opcode::multiply) {
            // A multiply can fail half way through its terms.
            const run_state before = state;
            fits = state.apply(code, pc);
            if (!fits)
                state = before;
        } else {
            fits = state.apply(code, pc); // fails only before changing anything
        }
        if (!fits) {
            // Too much for one run: the run ends here and another starts
            // with this operation, unless it is too much on its own.
            close_run(state, begin, pc, out);
            state.reset();
            begin = pc;
            if (!state.apply(code, pc)) {
                state.reset();
                begin = next;
            }
        }
        pc = next - 1;
    }
    close_run(state, begin, end, out);
}

} // namespace

affine_runs find_affine_runs(const program& code, const std::vector<bool>& dropped, op_range range,
                             const zero_cells* zeros)
{
    affine_runs out;
    std::size_t next_zeros = 0;
    // Only stretches of arithmetic with a multiply in them can make a run.
    for (std::size_t pc = range.first; pc < range.end;) {
        if (!is_arithmetic(code[pc].code)) {
            ++pc;
            continue;
        }
        std::size_t end = pc;
        bool multiply = false;
        while (end < range.end && is_arithmetic(code[end].code)) {
            if (code[end].code == opcode::multiply) {
                multiply = multiply || !dropped[end];
                end += terms_after(&code[end]);
            }
            ++end;
        }
        if (multiply) {
            while (zeros != nullptr && next_zeros < zeros->at.size() && zeros->at[next_zeros].pc < pc)
                ++next_zeros;
            const bool known = zeros != nullptr && next_zeros < zeros->at.size() && zeros->at[next_zeros].pc == pc;
            read_stretch(code, dropped, pc, end, known ? zeros->at[next_zeros] : zero_cells_at{}, out);
        }
        pc = end;
    }
    return out;
}
