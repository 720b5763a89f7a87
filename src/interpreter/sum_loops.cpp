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

// A list of factors of cells, merged as it grows.
void add_source(std::vector<affine_source>& list, std::int32_t off, std::uint8_t factor)
{
    for (affine_source& s : list) {
        if (s.off == off) {
            s.factor = static_cast<std::uint8_t>(s.factor + factor);
            return;
        }
    }
    list.push_back({off, factor});
}

void drop_zero_factors(std::vector<affine_source>& list)
{
    std::size_t kept = 0;
    for (const affine_source& s : list) {
        if (s.factor != 0)
            list[kept++] = s;
    }
    list.resize(kept);
}

// What a changed cell gains per turn after the first, once the constants
// are in place: a constant and cells that no longer change (its linear
// part), and for a cell that reads one that gains a fixed amount per turn,
// how much more it gains each turn (its quadratic part).
struct per_turn {
    std::int32_t off = 0;
    std::uint8_t constant = 0;
    std::vector<affine_source> sources; // values after the first turn
    std::uint8_t quadratic_constant = 0;
    std::vector<affine_source> quadratic_sources; // cells that no longer change
    bool fixed = false; // gains a fixed amount every turn: no quadratic part
};

// False when the cell's gain is neither: it does not keep its own value (its
// own factor is not 1), or it reads the counter, or a cell whose gain grows.
bool gain_per_turn(const affine_runs& runs, const affine_run& run, const affine_cell& c,
                   const std::vector<per_turn>& fixed, per_turn& out)
{
    out = per_turn{};
    out.off = c.off;
    out.constant = c.constant;
    bool reads_self = false;
    bool quadratic = false;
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
            out.constant = static_cast<std::uint8_t>(out.constant + s.factor * source->constant);
            continue;
        }
        if (unchanged_after_first_turn(runs, run, s.off)) {
            add_source(out.sources, s.off, s.factor);
            continue;
        }
        const per_turn* grows = nullptr;
        for (const per_turn& f : fixed) {
            if (f.off == s.off)
                grows = &f;
        }
        if (grows == nullptr)
            return false;
        // factor * (its value after the first turn + j * its gain) in turn j.
        add_source(out.sources, s.off, s.factor);
        out.quadratic_constant = static_cast<std::uint8_t>(out.quadratic_constant + s.factor * grows->constant);
        for (const affine_source& g : grows->sources)
            add_source(out.quadratic_sources, g.off, static_cast<std::uint8_t>(s.factor * g.factor));
        quadratic = true;
    }
    drop_zero_factors(out.sources);
    drop_zero_factors(out.quadratic_sources);
    out.fixed = !quadratic;
    // A cell that does not read itself would take in the later turns a value
    // other than its first turn's, from the cells as the first turn left
    // them: not a sum.
    return reads_self;
}

} // namespace

summed_loops find_summed_loops(const program& code, const loop_structure& structure, const affine_runs& runs)
{
    summed_loops out;
    std::vector<per_turn> fixed, growing;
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
        // The cells with a fixed gain first, then those whose gain grows by
        // theirs.
        fixed.clear();
        growing.clear();
        bool summable = true;
        for (int pass = 0; pass < 2 && summable; ++pass) {
            for (std::uint32_t i = 0; i < run.cells && summable; ++i) {
                const affine_cell& c = runs.cells[run.first_cell + i];
                if (c.off == 0 || is_constant(&c))
                    continue;
                per_turn gain;
                const bool ok = gain_per_turn(runs, run, c, pass == 0 ? std::vector<per_turn>{} : fixed, gain);
                if (pass == 0) {
                    if (ok && gain.fixed)
                        fixed.push_back(std::move(gain));
                    continue;
                }
                bool is_fixed = false;
                for (const per_turn& f : fixed)
                    is_fixed = is_fixed || f.off == c.off;
                if (is_fixed)
                    continue;
                summable = ok;
                if (ok)
                    growing.push_back(std::move(gain));
            }
        }
        if (!summable)
            continue;
        summed_loop summed{static_cast<std::uint32_t>(next_run), loop.end, counter->constant,
                           static_cast<std::uint32_t>(out.cells.size()), 0, !growing.empty()};
        for (const std::vector<per_turn>* group : {&growing, &fixed}) {
            for (const per_turn& g : *group) {
                if (g.constant == 0 && g.sources.empty() && g.quadratic_constant == 0 && g.quadratic_sources.empty())
                    continue;
                summed_cell c{g.off, g.constant, static_cast<std::uint32_t>(out.sources.size()),
                              static_cast<std::uint32_t>(g.sources.size()), g.quadratic_constant, 0,
                              static_cast<std::uint32_t>(g.quadratic_sources.size())};
                out.sources.insert(out.sources.end(), g.sources.begin(), g.sources.end());
                c.first_quadratic_source = static_cast<std::uint32_t>(out.sources.size());
                out.sources.insert(out.sources.end(), g.quadratic_sources.begin(), g.quadratic_sources.end());
                out.cells.push_back(c);
                ++summed.cells;
            }
        }
        out.loops.push_back(summed);
    }
    return out;
}
