#include "interpreter/sum_loops.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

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

// What a cell gains each turn after the first when it keeps its own value
// and adds only constants, cells that are constants by then included; none
// when it does anything else.
std::optional<std::uint8_t> constant_gain(const affine_runs& runs, const affine_run& run, const affine_cell& c)
{
    std::uint8_t gain = c.constant;
    bool own = false;
    for (std::uint32_t i = 0; i < c.sources; ++i) {
        const affine_source& s = runs.sources[c.first_source + i];
        if (s.off == c.off) {
            if (s.factor != 1)
                return std::nullopt;
            own = true;
            continue;
        }
        const affine_cell* source = changed(runs, run, s.off);
        if (!is_constant(source))
            return std::nullopt;
        gain = static_cast<std::uint8_t>(gain + s.factor * source->constant);
    }
    if (!own)
        return std::nullopt;
    return gain;
}

// A cell that the turns after the first leave as they are: not changed by
// the run, or changed only by cells that are constant by then, by nothing.
bool unchanged_after_first_turn(const affine_runs& runs, const affine_run& run, std::int32_t off)
{
    const affine_cell* c = changed(runs, run, off);
    return c == nullptr || is_constant(c) || constant_gain(runs, run, *c) == std::uint8_t{0};
}

// An affine sum of cells' values: constant + sum of factor * cell.
struct affine_sum {
    std::uint8_t constant = 0;
    std::vector<affine_source> sources;

    void add(std::int32_t off, std::uint8_t factor)
    {
        for (affine_source& s : sources) {
            if (s.off == off) {
                s.factor = static_cast<std::uint8_t>(s.factor + factor);
                return;
            }
        }
        sources.push_back({off, factor});
    }
    void add_scaled(const affine_sum& other, std::uint8_t factor)
    {
        constant = static_cast<std::uint8_t>(constant + factor * other.constant);
        for (const affine_source& s : other.sources)
            add(s.off, static_cast<std::uint8_t>(factor * s.factor));
    }
    bool zero() const
    {
        if (constant != 0)
            return false;
        for (const affine_source& s : sources) {
            if (s.factor != 0)
                return false;
        }
        return true;
    }
};

// A changed cell of a loop being summed.
struct growing_cell {
    const affine_cell* cell = nullptr;
    // Its gain per turn once the constants are in place: the constant, and
    // the cells it adds (all but itself), split by whether they change.
    std::uint8_t constant = 0;
    std::vector<affine_source> still;    // cells that no longer change
    std::vector<std::pair<std::size_t, std::uint8_t>> moving; // index into the loop's cells, factor
    std::uint8_t scale = 0;                                   // its own factor
    std::uint32_t degree = 0;            // 0 while unknown
    bool visiting = false;
    std::vector<affine_sum> differences; // [k - 1]: the k-th difference
};

// The degree of cells[i]: 1 + the highest of the cells it adds; false on a
// cycle (growth faster than any polynomial) or one too high.
bool find_degree(std::vector<growing_cell>& cells, std::size_t i)
{
    growing_cell& c = cells[i];
    if (c.degree != 0)
        return true;
    if (c.visiting)
        return false;
    c.visiting = true;
    std::uint32_t degree = 1;
    for (const auto& [source, factor] : c.moving) {
        if (!find_degree(cells, source))
            return false;
        degree = std::max(degree, cells[source].degree + 1);
    }
    c.visiting = false;
    if (degree > max_sum_degree)
        return false;
    c.degree = degree;
    return true;
}

// What the counter, the cell at offset 0, gains each turn after the first
// (the temporary of `[->+>+<<]>>[-<<+>>]` is a constant by then); 0 for a
// counter that is not one.
std::uint8_t counter_step(const affine_runs& runs, const affine_run& run)
{
    const affine_cell* counter = changed(runs, run, 0);
    return counter == nullptr ? 0 : constant_gain(runs, run, *counter).value_or(0);
}

// Reads the run's changed cells into `cells`, the counter among them when
// one of the others reads it: it gains its step each turn.
void read_cells(const affine_runs& runs, const affine_run& run, std::vector<growing_cell>& cells)
{
    cells.clear();
    bool counter_read = false;
    for (std::uint32_t i = 0; i < run.cells; ++i) {
        const affine_cell& c = runs.cells[run.first_cell + i];
        if (c.off != 0 && !is_constant(&c) && !unchanged_after_first_turn(runs, run, c.off)) {
            growing_cell g;
            g.cell = &c;
            cells.push_back(std::move(g));
            for (std::uint32_t k = 0; k < c.sources; ++k)
                counter_read = counter_read || runs.sources[c.first_source + k].off == 0;
        }
    }
    if (counter_read) {
        growing_cell g;
        g.cell = changed(runs, run, 0);
        cells.push_back(std::move(g));
    }
    for (growing_cell& g : cells) {
        const affine_cell& c = *g.cell;
        g.constant = c.constant;
        for (std::uint32_t i = 0; i < c.sources; ++i) {
            const affine_source& s = runs.sources[c.first_source + i];
            if (s.off == c.off) {
                g.scale = s.factor;
                continue;
            }
            const affine_cell* source = changed(runs, run, s.off);
            if (is_constant(source)) {
                g.constant = static_cast<std::uint8_t>(g.constant + s.factor * source->constant);
                continue;
            }
            if (unchanged_after_first_turn(runs, run, s.off)) {
                g.still.push_back(s);
                continue;
            }
            std::size_t index = 0;
            while (cells[index].cell->off != s.off)
                ++index;
            g.moving.emplace_back(index, s.factor);
        }
    }
}

// A linear loop's A, row i for cells[i].
linear_factors factors_of(const std::vector<growing_cell>& cells)
{
    const std::size_t n = cells.size();
    linear_factors a{};
    for (std::size_t i = 0; i < n; ++i) {
        a[i * n + i] = cells[i].scale;
        for (const auto& [source, factor] : cells[i].moving)
            a[i * n + source] = static_cast<std::uint8_t>(a[i * n + source] + factor);
    }
    return a;
}

// The rest of a linear loop's turns: its cells' A, and each cell's g as one
// term, or none.
void add_linear(const std::vector<growing_cell>& cells, const linear_factors& a, summed_loop& loop, summed_loops& out)
{
    loop.linear = true;
    loop.degree = 1;
    loop.factors = a;
    for (const growing_cell& g : cells) {
        summed_cell c{g.cell->off, static_cast<std::uint32_t>(out.terms.size()), 0};
        summed_term term{1, g.constant, static_cast<std::uint32_t>(out.sources.size()), 0};
        for (const affine_source& s : g.still) {
            out.sources.push_back(s);
            ++term.sources;
        }
        if (term.constant != 0 || term.sources != 0) {
            out.terms.push_back(term);
            c.terms = 1;
        }
        out.cells.push_back(c);
        ++loop.cells;
    }
}

// Appends `made`, a changed copy of `run` whose cells are already in `out`,
// with `run`'s saved cells; returns its index.
std::uint32_t push_run(const affine_runs& runs, const affine_run& run, affine_run made, affine_runs& out)
{
    made.first_saved = static_cast<std::uint32_t>(out.saved_offsets.size());
    for (std::uint32_t i = 0; i < run.saved; ++i)
        out.saved_offsets.push_back(runs.saved_offsets[run.first_saved + i]);
    out.runs.push_back(made);
    return static_cast<std::uint32_t>(out.runs.size() - 1);
}

// `run` as it runs again right after it has run (see summed_loop::later_run).
void add_later_run(const affine_runs& runs, const affine_run& run, affine_runs& later)
{
    const auto constant_of = [&](std::int32_t off) -> const affine_cell* {
        for (std::uint32_t c = 0; c < run.cells; ++c) {
            const affine_cell& cell = runs.cells[run.first_cell + c];
            if (cell.off == off)
                return cell.sources == 0 ? &cell : nullptr;
        }
        return nullptr;
    };
    affine_run again = run;
    again.first_cell = static_cast<std::uint32_t>(later.cells.size());
    again.cells = 0;
    for (std::uint32_t c = 0; c < run.cells; ++c) {
        const affine_cell& cell = runs.cells[run.first_cell + c];
        if (cell.sources == 0)
            continue;
        affine_cell kept{cell.off, cell.constant, static_cast<std::uint32_t>(later.sources.size()), 0};
        for (std::uint32_t i = 0; i < cell.sources; ++i) {
            const affine_source& source = runs.sources[cell.first_source + i];
            if (const affine_cell* known = constant_of(source.off)) {
                kept.constant = static_cast<std::uint8_t>(kept.constant + source.factor * known->constant);
            } else {
                later.sources.push_back(source);
                ++kept.sources;
            }
        }
        later.cells.push_back(kept);
        ++again.cells;
    }
    push_run(runs, run, again, later);
}

// A copy of `run` into `out` in which the cell at `off` has `amount` added
// on entry: every sum that reads the cell adds amount times its factor.
// With `unadded`, the cell at that offset ends without the constant of its
// sum. A cell that then ends as it began is left out. Returns its index.
std::uint32_t add_run_entered_with(const affine_runs& runs, const affine_run& run, std::int32_t off,
                                   std::uint8_t amount, affine_runs& out,
                                   std::optional<std::int32_t> unadded = std::nullopt)
{
    affine_run made = run;
    made.first_cell = static_cast<std::uint32_t>(out.cells.size());
    made.cells = 0;
    for (std::uint32_t c = 0; c < run.cells; ++c) {
        const affine_cell& cell = runs.cells[run.first_cell + c];
        affine_cell copy{cell.off, cell.constant, static_cast<std::uint32_t>(out.sources.size()), cell.sources};
        for (std::uint32_t i = 0; i < cell.sources; ++i) {
            const affine_source& source = runs.sources[cell.first_source + i];
            if (source.off == off)
                copy.constant = static_cast<std::uint8_t>(copy.constant + source.factor * amount);
            out.sources.push_back(source);
        }
        if (copy.off == unadded)
            copy.constant = 0;
        if (copy.constant == 0 && copy.sources == 1 && out.sources.back().off == copy.off &&
            out.sources.back().factor == 1) {
            out.sources.pop_back();
            continue;
        }
        out.cells.push_back(copy);
        ++made.cells;
    }
    return push_run(runs, run, made, out);
}

// The entry_add before the loop at `head` whose first turn is runs[run_index],
// if there is one: the loop's counter gets an add right before the head,
// past a move at most, or a constant from a run that ends there, and the
// first turn changes it.
void add_entry_add(const program& code, std::size_t head, const affine_runs& runs, std::size_t run_index,
                   summed_loops& out)
{
    const affine_run& run = runs.runs[run_index];
    std::size_t at = head - 1;
    std::int32_t moved = 0;
    if (code[at].code == opcode::move && at > 0)
        moved = code[at--].a;
    if (changed(runs, run, 0) == nullptr)
        return;
    entry_add e{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(head), 0};
    std::uint8_t amount = 0;
    if (run_index > 0 && runs.runs[run_index - 1].end == at + 1) {
        // The run that ends there adds a constant to the counter's sum.
        const affine_run& before = runs.runs[run_index - 1];
        const affine_cell* counter = changed(runs, before, moved);
        if (counter == nullptr || counter->constant == 0)
            return;
        amount = counter->constant;
        e.before = add_run_entered_with(runs, before, moved, 0, out.entered, moved);
    } else if (code[at].code == opcode::add && code[at].off == moved) {
        amount = static_cast<std::uint8_t>(code[at].a);
    } else {
        return;
    }
    e.run = add_run_entered_with(runs, run, 0, amount, out.entered);
    out.entry_adds.push_back(e);
}

} // namespace

summed_loops find_summed_loops(const program& code, const loop_structure& structure, const affine_runs& runs)
{
    summed_loops out;
    std::vector<growing_cell> cells;
    std::size_t table_bytes = 0;
    std::vector<std::pair<std::uint32_t, linear_factors>> tables;
    std::size_t next_run = 0;
    for (const loop_info& loop : structure.loops) {
        if (!loop.balanced || !loop.single_block || loop.io || loop.calls)
            continue;
        // Its body: its block, then one run up to its loop_end.
        const std::size_t head = head_of(code, loop);
        while (next_run < runs.runs.size() && runs.runs[next_run].begin < head + 1)
            ++next_run;
        if (next_run == runs.runs.size())
            break;
        const affine_run& run = runs.runs[next_run];
        if (code[head].code != opcode::block || run.begin != head + 1 || run.end != loop.end ||
            code[loop.end].off != 0)
            continue;
        const std::uint8_t step = counter_step(runs, run);
        if (step == 0)
            continue;
        // Only this loop begins at its head: no loop around it shares it.
        const auto index = static_cast<std::size_t>(&loop - structure.loops.data());
        const bool entered_alone = head > 0 && (index == 0 || head_of(code, structure.loops[index - 1]) != head);
        read_cells(runs, run, cells);
        // A polynomial when every cell keeps its own value and adds only
        // cells of lower degrees; else, when small enough, linear.
        bool summable = true;
        for (std::size_t i = 0; i < cells.size() && summable; ++i)
            summable = cells[i].scale == 1 && find_degree(cells, i);
        if (!summable) {
            const auto n = static_cast<std::uint32_t>(cells.size());
            if (n == 0 || n > max_linear_cells)
                continue;
            // Loops of the same A share a table.
            const linear_factors a = factors_of(cells);
            const bool seen = std::find(tables.begin(), tables.end(), std::pair{n, a}) != tables.end();
            if (!seen) {
                if (table_bytes + linear_table_bytes(n) > max_linear_table_bytes)
                    continue;
                table_bytes += linear_table_bytes(n);
                tables.emplace_back(n, a);
            }
            summed_loop summed{static_cast<std::uint32_t>(next_run),         loop.end, step,
                               static_cast<std::uint32_t>(out.cells.size()), 0,        1};
            add_linear(cells, a, summed, out);
            summed.later_run = static_cast<std::uint32_t>(out.later.runs.size());
            add_later_run(runs, run, out.later);
            out.loops.push_back(summed);
            if (entered_alone)
                add_entry_add(code, head, runs, next_run, out);
            continue;
        }
        // Lowest degrees first, so that each cell's differences are made
        // from those of the cells it adds: the first difference is its gain
        // in the next turn, the k+1-th the sum of its sources' k-th.
        std::vector<std::size_t> order(cells.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&cells](std::size_t x, std::size_t y) { return cells[x].degree < cells[y].degree; });
        std::uint32_t degree = 0;
        for (const std::size_t i : order) {
            growing_cell& g = cells[i];
            g.differences.assign(g.degree, affine_sum{});
            affine_sum& first = g.differences[0];
            first.constant = g.constant;
            for (const affine_source& s : g.still)
                first.add(s.off, s.factor);
            for (const auto& [source, factor] : g.moving) {
                first.add(cells[source].cell->off, factor);
                for (std::uint32_t k = 1; k < g.degree && k <= cells[source].degree; ++k)
                    g.differences[k].add_scaled(cells[source].differences[k - 1], factor);
            }
            degree = std::max(degree, g.degree);
        }
        summed_loop summed{static_cast<std::uint32_t>(next_run),         loop.end, step,
                           static_cast<std::uint32_t>(out.cells.size()), 0,        degree};
        for (auto i = order.rbegin(); i != order.rend(); ++i) {
            const growing_cell& g = cells[*i];
            if (g.cell->off == 0)
                continue; // the counter, 0 at the end
            summed_cell c{g.cell->off, static_cast<std::uint32_t>(out.terms.size()), 0};
            for (std::uint32_t k = 0; k < g.degree; ++k) {
                const affine_sum& d = g.differences[k];
                if (d.zero())
                    continue;
                summed_term term{k + 1, d.constant, static_cast<std::uint32_t>(out.sources.size()), 0};
                for (const affine_source& s : d.sources) {
                    if (s.factor != 0) {
                        out.sources.push_back(s);
                        ++term.sources;
                    }
                }
                out.terms.push_back(term);
                ++c.terms;
            }
            if (c.terms == 0)
                continue;
            out.cells.push_back(c);
            ++summed.cells;
        }
        out.loops.push_back(summed);
        if (entered_alone)
            add_entry_add(code, head, runs, next_run, out);
    }
    return out;
}

const summed_loop* find_summed(const summed_loops& summed, std::size_t end)
{
    // In program order, and never one inside another: in the order of their ends.
    const auto at = std::lower_bound(summed.loops.begin(), summed.loops.end(), end,
                                     [](const summed_loop& loop, std::size_t e) { return loop.end < e; });
    return at != summed.loops.end() && at->end == end ? &*at : nullptr;
}

const entry_add* find_entry_add(const summed_loops& summed, std::size_t pc)
{
    const auto at = std::lower_bound(summed.entry_adds.begin(), summed.entry_adds.end(), pc,
                                     [](const entry_add& e, std::size_t p) { return e.add < p; });
    return at != summed.entry_adds.end() && at->add == pc ? &*at : nullptr;
}

bool is_summed(const summed_loops& summed, std::size_t end)
{
    return find_summed(summed, end) != nullptr;
}

std::vector<std::uint8_t> linear_table(std::uint32_t cells, const linear_factors& factors)
{
    const std::uint32_t n = cells;
    std::vector<std::uint8_t> table;
    table.reserve(linear_table_bytes(n));
    // A's factors other than 0: a ring of cells moved along, A for n cells
    // has n or a few more, and A^(m + 1) = A^m A costs n of them.
    struct factor {
        std::uint32_t k, j;
        std::uint8_t a;
    };
    std::vector<factor> nonzero;
    for (std::uint32_t k = 0; k < n; ++k) {
        for (std::uint32_t j = 0; j < n; ++j) {
            if (factors[k * n + j] != 0)
                nonzero.push_back({k, j, factors[k * n + j]});
        }
    }
    // power = A^m, sum = 1 + A + ... + A^(m-1).
    linear_factors power{}, sum{}, next{};
    for (std::uint32_t i = 0; i < n; ++i)
        power[i * n + i] = 1;
    for (int m = 0; m < 256; ++m) {
        table.insert(table.end(), power.begin(), power.begin() + n * n);
        table.insert(table.end(), sum.begin(), sum.begin() + n * n);
        for (std::uint32_t i = 0; i < n * n; ++i)
            sum[i] = static_cast<std::uint8_t>(sum[i] + power[i]);
        next = {};
        for (const factor& f : nonzero) {
            for (std::uint32_t i = 0; i < n; ++i)
                next[i * n + f.j] = static_cast<std::uint8_t>(next[i * n + f.j] + power[i * n + f.k] * f.a);
        }
        power = next;
    }
    return table;
}
