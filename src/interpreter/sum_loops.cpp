#include "interpreter/sum_loops.h"

#include <cstddef>

namespace {

const affine_cell* changed(const affine_runs& runs, const affine_run& run, std::int32_t off)
{
    for (std::uint32_t i = 0; i < run.cells; ++i) {
        if (runs.cells[run.first_cell + i].off == off)
            return &runs.cells[run.first_cell + i];
    }
    return nullptr;
}

bool is_constant(const affine_cell* c)
{
    return c != nullptr && c->sources == 0;
}

// A cell that the turns after the first leave as they are: not changed by
// the run, or changed only by cells that are constant by then, by nothing.
bool unchanged_after_first_turn(const affine_runs& runs, const affine_run& run, std::int32_t off)
{
    const affine_cell* c = changed(runs, run, off);
    if (c == nullptr || is_constant(c))
        return true;
    std::uint8_t constant = c->constant;
    bool own = false;
    for (std::uint32_t i = 0; i < c->sources; ++i) {
        const affine_source& s = runs.sources[c->first_source + i];
        if (s.off == off) {
            if (s.factor != 1)
                return false;
            own = true;
            continue;
        }
        const affine_cell* source = changed(runs, run, s.off);
        if (!is_constant(source))
            return false;
        constant = static_cast<std::uint8_t>(constant + s.factor * source->constant);
    }
    return own && constant == 0;
}

// What a cell of the run adds to itself per turn once the first turn has
// put the constants in place, as a constant and cells that no longer
// change. False when it is not such an amount: its own factor is not 1, or
// it reads a cell that changes from turn to turn.
bool per_turn_amount(const affine_runs& runs, const affine_run& run, const affine_cell& c,
                     std::uint8_t& constant, std::vector<affine_source>& sources, bool& reads_self)
{
    constant = c.constant;
    reads_self = false;
    sources.clear();
    for (std::uint32_t i = 0; i < c.sources; ++i) {
        const affine_source& s = runs.sources[c.first_source + i];
        if (s.off == c.off) {
            if (s.factor != 1)
                return false;
            reads_self = true;
            continue;
        }
        if (s.off == 0)
            return false; // the counter changes every turn
        const affine_cell* source = changed(runs, run, s.off);
        if (is_constant(source)) {
            constant = static_cast<std::uint8_t>(constant + s.factor * source->constant);
            continue;
        }
        if (!unchanged_after_first_turn(runs, run, s.off))
            return false;
        sources.push_back(s);
    }
    return true;
}

} // namespace

summed_loops find_summed_loops(const program& code, const loop_structure& structure, const affine_runs& runs)
{
    summed_loops out;
    std::vector<affine_source> sources;
    std::size_t next_run = 0;
    for (const loop_info& loop : structure.loops) {
        if (!loop.balanced || !loop.single_block || loop.io || loop.calls)
            continue;
        // Its body: its block, then one run up to its loop_end.
        while (next_run < runs.runs.size() && runs.runs[next_run].begin < loop.head + 1)
            ++next_run;
        if (next_run == runs.runs.size())
            break;
        const affine_run& run = runs.runs[next_run];
        if (code[loop.head].code != opcode::block || run.begin != loop.head + 1 || run.end != loop.end ||
            code[loop.end].off != 0)
            continue;
        const affine_cell* counter = changed(runs, run, 0);
        if (counter == nullptr || counter->sources != 1 || runs.sources[counter->first_source].off != 0 ||
            runs.sources[counter->first_source].factor != 1 || counter->constant == 0)
            continue;
        summed_loop summed{static_cast<std::uint32_t>(next_run), loop.end, counter->constant,
                           static_cast<std::uint32_t>(out.cells.size()), 0};
        bool summable = true;
        for (std::uint32_t i = 0; i < run.cells && summable; ++i) {
            const affine_cell& c = runs.cells[run.first_cell + i];
            if (c.off == 0 || is_constant(&c))
                continue;
            std::uint8_t constant = 0;
            bool reads_self = false;
            // A cell that does not read itself would take in the later turns
            // a value other than its first turn's, from the cells as the
            // first turn left them: not a sum.
            summable = per_turn_amount(runs, run, c, constant, sources, reads_self) && reads_self;
            if (!summable || (constant == 0 && sources.empty()))
                continue;
            out.cells.push_back({c.off, constant, static_cast<std::uint32_t>(out.sources.size()),
                                 static_cast<std::uint32_t>(sources.size())});
            out.sources.insert(out.sources.end(), sources.begin(), sources.end());
            ++summed.cells;
        }
        if (!summable) {
            out.cells.resize(summed.first_cell);
            continue;
        }
        out.loops.push_back(summed);
    }
    return out;
}
