#include "interpreter/translate.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "interpreter/closed_forms.h"
#include "interpreter/collapse_loops.h"
#include "interpreter/lex.h"

namespace {

// The translation so far and the block being built.
struct builder {
    program ops;
    std::size_t block_start = 0; // index of the current block's `block`
    std::int32_t off = 0;        // how far the pointer has moved in the block
    std::int32_t lo = INT32_MAX; // the lowest and highest cells the block
    std::int32_t hi = INT32_MIN; // uses, relative to where it began
    // The `add` or `set` that last changed a cell since the block began or
    // since the last operation that did more than change one cell. Such
    // operations commute, so a later change to the same cell folds into it.
    // A small table indexed by cell; a slot is current only in its era, and
    // a cell that collides with another just is not folded.
    struct change {
        std::int32_t cell;
        std::uint32_t era;
        std::size_t op_index;
    };
    std::array<change, 64> last_change{};
    std::uint32_t era = 1;
    std::uint32_t eras = 1; // given so far: an era, once over, never comes back
    // The cells whose values are known in the block: set to constants, or
    // 0 where a scan or a loop's end stopped, and then changed only by
    // constants. An add to such a cell is a set, which needs no load, and a
    // loop that counts on one has a known number of turns. A table like
    // `last_change`, a slot current only for the block whose id it holds.
    struct known_value {
        std::int32_t cell;
        std::uint32_t block; // 0 for none
        std::uint8_t value;
        // Made known by an operation in the block, rather than by where a
        // scan or a loop's end stopped.
        bool stated;
    };
    std::array<known_value, 64> known{};
    std::uint32_t block_id = 0;
    std::uint32_t blocks = 0; // ids given so far
    // The first cells made known in the block, for the block after the
    // loop's end that may close it.
    std::array<std::int32_t, 8> known_list;
    std::uint32_t known_listed = 0;
};

// Each block's cells take the slots from a place of their own, so that a
// loop's body, whose cell 0 is where the block around it has got to, does
// not take that cell's slot: when the loop turns out to be a closed form,
// the change before it is still there to fold into.
builder::change& change_slot(builder& b, std::int32_t cell)
{
    const std::uint32_t first = b.block_id * 29;
    return b.last_change[(static_cast<std::uint32_t>(cell) + first) % b.last_change.size()];
}

// Placed like `last_change`, so that what a loop's body learns keeps clear
// of what the block around it knew, which its `]` may look at again.
builder::known_value& known_slot(builder& b, std::uint32_t block_id, std::int32_t cell)
{
    return b.known[(static_cast<std::uint32_t>(cell) + block_id * 29) % b.known.size()];
}

builder::known_value& known_slot(builder& b, std::int32_t cell)
{
    return known_slot(b, b.block_id, cell);
}

// What the block `block_id` knew of the cell, if that is still known.
inline const std::uint8_t* known_in(builder& b, std::uint32_t block_id, std::int32_t cell)
{
    const builder::known_value& k = known_slot(b, block_id, cell);
    return k.block == block_id && k.cell == cell ? &k.value : nullptr;
}

inline const std::uint8_t* known_value_of(builder& b, std::int32_t cell)
{
    return known_in(b, b.block_id, cell);
}

inline void know(builder& b, std::int32_t cell, std::uint8_t value, bool stated = true)
{
    builder::known_value& k = known_slot(b, cell);
    if ((k.block != b.block_id || k.cell != cell) && b.known_listed < b.known_list.size())
        b.known_list[b.known_listed++] = cell;
    k = {cell, b.block_id, value, stated};
}

inline void forget(builder& b, std::int32_t cell)
{
    builder::known_value& k = known_slot(b, cell);
    if (k.block == b.block_id && k.cell == cell)
        k.block = 0;
}

// Appends an operation that reads cells, does I/O or moves: nothing may be
// folded across it.
inline void push_barrier(builder& b, op o)
{
    b.era = ++b.eras;
    b.ops.push_back(o);
}

inline void use(builder& b, std::int32_t cell)
{
    b.lo = std::min(b.lo, cell);
    b.hi = std::max(b.hi, cell);
}

inline void begin_block(builder& b)
{
    b.block_id = ++b.blocks;
    b.known_listed = 0;
    b.block_start = b.ops.size();
    push_barrier(b, {opcode::block});
    b.off = 0;
    b.lo = INT32_MAX;
    b.hi = INT32_MIN;
}

// Records the block's range. A block that uses no cell needs no check; its
// `block` is then the last operation, and dropping it leaves any jump to it
// landing on whatever comes next.
inline void close_block(builder& b)
{
    if (b.lo > b.hi) {
        assert(b.ops.size() == b.block_start + 1);
        b.ops.pop_back();
        return;
    }
    b.ops[b.block_start].off = b.lo;
    b.ops[b.block_start].a = b.hi;
}

inline void close_block_and_move(builder& b)
{
    close_block(b);
    if (b.off != 0)
        push_barrier(b, {opcode::move, 0, b.off});
}

// Moves the pointer on in the block, or in a block of its own where its
// cells would be too far from where the block began.
[[gnu::noinline]] void move_far(builder& b, std::int32_t distance)
{
    close_block_and_move(b);
    push_barrier(b, {opcode::move, 0, distance});
    begin_block(b);
}

// Whether the pointer, at `off` in its block, can move by `distance` and
// stay in it.
inline bool within_block(std::int32_t off, std::int32_t distance)
{
    return std::abs(std::int64_t{off} + distance) <= max_block_reach;
}

inline void move_by(builder& b, std::int32_t distance)
{
    if (within_block(b.off, distance))
        b.off += distance;
    else
        move_far(b, distance);
}

// The `add` or `set` that can absorb another change to the cell.
inline op* last_change(builder& b, std::int32_t cell)
{
    const builder::change& c = change_slot(b, cell);
    return c.era == b.era && c.cell == cell ? &b.ops[c.op_index] : nullptr;
}

// Records that the operation about to be appended changes the cell.
inline void remember_change(builder& b, std::int32_t cell)
{
    change_slot(b, cell) = {cell, b.era, b.ops.size()};
}

// Before a multiply or counted loop that adds to the cell: when the cell's
// value is known but no operation in the block made it so (a loop's end or
// a scan did), a set says so to whatever reads the block as a map of the
// cells' values, which then needs no load of it. The loop's own adds make
// the set's store part of theirs.
inline void state_known(builder& b, std::int32_t cell)
{
    builder::known_value& k = known_slot(b, cell);
    if (k.block == b.block_id && k.cell == cell && !k.stated) {
        k.stated = true;
        remember_change(b, cell);
        b.ops.push_back({opcode::set, cell, k.value});
    }
}

// A run that adds nothing still uses its cell, and fails off the tape; it
// stays an operation so that checked mode fails exactly there.
inline void add_to(builder& b, std::int32_t cell, std::int32_t amount)
{
    if (op* last = last_change(b, cell); last != nullptr) {
        last->a = (last->a + amount) & 0xFF;
        if (last->code == opcode::set)
            know(b, cell, static_cast<std::uint8_t>(last->a));
        return;
    }
    remember_change(b, cell);
    if (const std::uint8_t* value = known_value_of(b, cell); value != nullptr) {
        const auto now = static_cast<std::uint8_t>(*value + amount);
        b.ops.push_back({opcode::set, cell, now});
        know(b, cell, now);
        return;
    }
    b.ops.push_back({opcode::add, cell, amount});
}

void emit_add(builder& b, std::int32_t amount)
{
    use(b, b.off);
    add_to(b, b.off, amount);
}

// Emits the add `c`, which stays within the block, and the adds after it
// while they do, and reads on to the first command it does not take, into
// `c`. Most commands are adds, and taking them in a loop of their own keeps
// where the block has got to in registers.
void emit_adds(builder& b, lexer& in, command& c)
{
    std::int32_t off = b.off;
    std::int32_t lo = b.lo;
    std::int32_t hi = b.hi;
    do {
        off += c.shift;
        lo = std::min(lo, off);
        hi = std::max(hi, off);
        add_to(b, off, c.amount);
        c = next_command(in);
    } while (c.kind == command_kind::add && within_block(off, c.shift));
    b.off = off;
    b.lo = lo;
    b.hi = hi;
}

void emit_set(builder& b, std::int32_t cell, std::uint8_t value)
{
    use(b, cell);
    know(b, cell, value);
    if (op* last = last_change(b, cell); last != nullptr) {
        *last = {opcode::set, cell, value};
        return;
    }
    remember_change(b, cell);
    b.ops.push_back({opcode::set, cell, value});
}

void emit_clear(builder& b)
{
    emit_set(b, b.off, 0);
}

void emit_output(builder& b, std::int32_t count)
{
    use(b, b.off);
    op& last = b.ops.back();
    if (b.ops.size() > b.block_start + 1 && last.code == opcode::output && last.off == b.off)
        last.a += count;
    else
        push_barrier(b, {opcode::output, b.off, count});
}

// Emits the scan whose `[` was just read (`[>]`, `[<<]`), and says whether
// it was one; if so, `in` has read on past its `]`. Other loops that are
// closed forms are found when their `]` is read (see collapse()).
bool emit_scan(builder& b, lexer& in)
{
    const command body = peek_command(in, 0);
    if (body.kind != command_kind::close || body.shift == 0)
        return false;
    close_block_and_move(b);
    push_barrier(b, {opcode::scan, 0, body.shift});
    begin_block(b);
    // It stopped on a 0.
    know(b, 0, 0, false);
    next_command(in);
    return true;
}

// A loop not closed yet, with what undoes its `[`, for a loop that turns
// out to be a closed form after all: the block around it as it was. Its
// range is in its `block`, which closing it wrote, unless it used no cell
// and was dropped. Kept small: a deep nest has one of these per level.
struct open_loop {
    std::uint32_t body;        // its body's `block`
    std::uint32_t block_start; // the block around it
    std::int32_t off;          // where the pointer was in that block
    // That block's id, for what it knows, times 2, plus 1 when it used no
    // cell and was dropped. Not bit-fields: a store of part of a word that
    // is read whole right after waits for the store to finish.
    std::uint32_t block_id_dropped;
    // The era before it: the changes made then fold into its closed form's.
    std::uint32_t era;
};

open_loop open_loop_here(const builder& b)
{
    return {0, static_cast<std::uint32_t>(b.block_start), b.off, b.block_id << 1 | (b.lo > b.hi ? 1U : 0U), b.era};
}

// Drops the loop just closed, whose body is the current block, and goes on
// in the block around it as if the loop had not begun.
void reopen_block_around(builder& b, const open_loop& loop)
{
    // Closing the block around it dropped its `block` or not, then moved the
    // pointer if it had moved; the body's `block` came next.
    b.ops.resize(loop.body - (loop.off != 0 ? 1 : 0));
    b.block_start = loop.block_start;
    b.off = loop.off;
    if ((loop.block_id_dropped & 1) != 0) {
        b.ops.push_back({opcode::block});
        b.lo = INT32_MAX;
        b.hi = INT32_MIN;
    } else {
        b.lo = b.ops[loop.block_start].off;
        b.hi = b.ops[loop.block_start].a;
    }
    // Back in the block around it, as if the loop had not begun: the body's
    // era is over, and its changes are gone with it.
    b.era = loop.era;
    b.block_id = loop.block_id_dropped >> 1;
    b.known_listed = 0;
    use(b, b.off);
}

// The multiply at `m`, with its terms up to `end`, from the body of a loop
// whose `[` was where the block has got to.
void emit_multiply(builder& b, const op* m, const op* end)
{
    const std::int32_t off = b.off;
    // What the block around knew of its counter is gone: the body's own
    // multiply took its place.
    const std::int32_t counter = off + m->off;
    for (const op* t = m + 1; t != end && t->code == opcode::term; ++t)
        state_known(b, off + t->off);
    push_barrier(b, {opcode::multiply, counter, m->a});
    for (const op* t = m + 1; t != end && t->code == opcode::term; ++t) {
        use(b, off + t->off);
        b.ops.push_back({opcode::term, off + t->off, t->a});
        forget(b, off + t->off);
    }
    know(b, counter, 0);
}

// Replaces the loop just closed, whose body is the current block and whose
// turns after the first add the same constants each, or nothing (see
// adds_constants_after_first_turn), by its body in the block around it, then
// its counter run down to 0 by a loop that adds those constants.
bool settle(builder& b, const open_loop& loop)
{
    // Its operations, copied out before the block around it takes their
    // place: no more than a few for each of its cells.
    constexpr std::size_t most_ops = 4 * max_settled_cells;
    const op* const begin = b.ops.data() + loop.body + 1;
    const op* const end = b.ops.data() + b.ops.size();
    later_turns later;
    if (end - begin > static_cast<std::ptrdiff_t>(most_ops) || !adds_constants_after_first_turn(begin, end, later))
        return false;
    // A `counted` loop on a counter the first turn has left at 0 turns
    // again, where this loop ends: right only when its turns add nothing.
    const std::uint8_t step = later.step;
    if (later.count != 0 && step % 2 == 0)
        return false;
    std::array<op, most_ops> body;
    const auto size = static_cast<std::size_t>(end - begin);
    std::copy(begin, end, body.begin());
    reopen_block_around(b, loop);
    for (std::size_t i = 0; i < size; ++i) {
        const op& o = body[i];
        const std::int32_t cell = b.off + o.off;
        use(b, cell);
        switch (o.code) {
        case opcode::add:
            add_to(b, cell, o.a);
            break;
        case opcode::set:
            emit_set(b, cell, static_cast<std::uint8_t>(o.a));
            break;
        case opcode::multiply:
            emit_multiply(b, &o, body.data() + size);
            break;
        default: // its terms
            break;
        }
    }
    const std::uint8_t* counter = known_value_of(b, b.off);
    if (later.count == 0) {
        if (step % 2 == 1 || (counter != nullptr && turns_of(*counter, step) > 0)) {
            emit_clear(b);
        } else {
            push_barrier(b, {opcode::counted, b.off, step});
            know(b, b.off, 0);
        }
        return true;
    }
    // An odd step: the counter c left by the first turn runs down in
    // c * (-1/step) turns, mod 256, none for 0, as a `multiply` counts.
    const std::int32_t runs_per_unit = (256 - inverse_mod_256(step)) & 0xFF;
    if (counter != nullptr) {
        const std::int32_t turns = (*counter * runs_per_unit) & 0xFF;
        for (std::size_t i = 0; i < later.count; ++i)
            add_to(b, b.off + later.gains[i].cell, (later.gains[i].value * turns) & 0xFF);
        emit_clear(b);
        return true;
    }
    for (std::size_t i = 0; i < later.count; ++i)
        state_known(b, b.off + later.gains[i].cell);
    push_barrier(b, {opcode::multiply, b.off, step});
    for (std::size_t i = 0; i < later.count; ++i) {
        const std::int32_t cell = b.off + later.gains[i].cell;
        use(b, cell);
        b.ops.push_back({opcode::term, cell, (later.gains[i].value * runs_per_unit) & 0xFF});
        forget(b, cell);
    }
    know(b, b.off, 0);
    return true;
}

// Whether the body of the loop just closed, the current block, holds only
// arithmetic: no call, no input or output. Only such a body can be a closed
// form or hold a cell as it found it, and most loops that are not closed
// forms are told apart here at once.
bool body_is_arithmetic(const builder& b, const open_loop& loop)
{
    for (std::size_t i = static_cast<std::size_t>(loop.body) + 1; i < b.ops.size(); ++i) {
        if (!is_body_arithmetic(b.ops[i].code))
            return false;
    }
    return true;
}

// A cell that the loop just closed, whose body is the current block and
// ends where it began, leaves as it found it: known on entry, and the body
// makes it that again, as a temporary cleared after use. It holds that
// value at the start of every turn, and a set there says so to whatever
// reads the body as a map of the cells' values. Only for a body of
// arithmetic (see body_is_arithmetic()), where a set costs nothing more.
void know_cells_kept(builder& b, const open_loop& loop)
{
    const std::size_t first = static_cast<std::size_t>(loop.body) + 1;
    std::array<op, std::tuple_size_v<decltype(b.known_list)>> kept;
    std::size_t count = 0;
    const std::uint32_t around = loop.block_id_dropped >> 1;
    for (std::uint32_t i = 0; i < b.known_listed; ++i) {
        const std::int32_t cell = b.known_list[i];
        const std::uint8_t* now = known_value_of(b, cell);
        const std::uint8_t* before = known_in(b, around, loop.off + cell);
        if (now != nullptr && before != nullptr && *now == *before)
            kept[count++] = {opcode::set, cell, *now};
    }
    // Within the room reserved for the whole translation: each such cell
    // took a few bytes of text that made fewer operations.
    if (count == 0 || b.ops.size() + count > b.ops.capacity())
        return;
    b.ops.insert(b.ops.begin() + static_cast<std::ptrdiff_t>(first), kept.begin(), kept.begin() + count);
}

// Replaces the loop just closed, whose body is the current block, by its
// closed form in the block around it, when it has one.
bool collapse(builder& b, const open_loop& loop)
{
    collapsed_loop form;
    if (!collapse_loop(b.ops.data() + loop.body + 1, b.ops.data() + b.ops.size(), form))
        return settle(b, loop);
    reopen_block_around(b, loop);
    for (std::size_t i = 0; i < form.count; ++i)
        use(b, b.off + form.cells[i].cell);
    // The sets first: a loop that never ends fails on a cell off the tape
    // in its first turn all the same, and the sets touch no cell that the
    // multiply reads or adds to.
    for (std::size_t i = 0; i < form.count; ++i) {
        const collapsed_cell& c = form.cells[i];
        if (c.set)
            emit_set(b, b.off + c.cell, c.value);
    }
    const bool odd = form.step % 2 == 1;
    bool adds = false;
    for (std::size_t i = 0; i < form.count; ++i)
        adds = adds || !form.cells[i].set;
    const std::uint8_t* counter = known_value_of(b, b.off);
    if (odd && !adds) {
        emit_clear(b);
    } else if (const std::int32_t turns = counter != nullptr ? turns_of(*counter, form.step) : -1; turns > 0) {
        // A known number of turns: the adds are constants. Each cell the
        // loop adds to keeps an operation, where it was, so that checked
        // mode fails on the same cell.
        for (std::size_t i = 0; i < form.count; ++i) {
            const collapsed_cell& c = form.cells[i];
            if (!c.set)
                add_to(b, b.off + c.cell, (c.value * turns) & 0xFF);
        }
        emit_clear(b);
    } else {
        const std::int32_t runs_per_unit = (256 - inverse_mod_256(form.step | 1)) & 0xFF;
        for (std::size_t i = 0; i < form.count; ++i) {
            if (!form.cells[i].set)
                state_known(b, b.off + form.cells[i].cell);
        }
        push_barrier(b, {odd ? opcode::multiply : opcode::counted, b.off, form.step});
        for (std::size_t i = 0; i < form.count; ++i) {
            const collapsed_cell& c = form.cells[i];
            if (!c.set)
                b.ops.push_back({opcode::term, b.off + c.cell, odd ? (c.value * runs_per_unit) & 0xFF : c.value});
        }
        for (std::size_t i = 0; i < form.count; ++i) {
            if (!form.cells[i].set)
                forget(b, b.off + form.cells[i].cell);
        }
        know(b, b.off, 0);
    }
    return true;
}

// The `]` of a loop that stays a loop, at the end of the block that is
// the last of its body. What that block leaves known holds where the loop
// ends, and its cell there is 0.
void end_loop(builder& b, std::int32_t body)
{
    std::array<std::pair<std::int32_t, std::uint8_t>, std::tuple_size_v<decltype(b.known_list)>> carried;
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < b.known_listed; ++i) {
        // The cell the loop ends on is 0 whatever the block left there.
        const std::int32_t cell = b.known_list[i];
        const std::uint8_t* value = known_value_of(b, cell);
        if (value != nullptr && cell != b.off)
            carried[count++] = {cell - b.off, *value};
    }
    close_block(b);
    push_barrier(b, {opcode::loop_end, b.off, body});
    begin_block(b);
    for (std::size_t i = 0; i < count; ++i)
        know(b, carried[i].first, carried[i].second, false);
    know(b, 0, 0, false);
}

} // namespace

program translate(std::string_view text)
{
    lexer in = start_lexing(text);
    builder b;
    // Each byte makes at most two operations (`]`: loop_end and the next
    // block). Reserving that much costs only address space: pages are backed
    // when written, and regrowing would copy and fault in every page again.
    b.ops.reserve(2 * text.size() + 2);
    std::vector<open_loop> loops; // innermost last
    // Room for the nests of most texts, in the allocator's heap. Past that,
    // room for as deep as there are `[` at most, and so as there are bytes,
    // at once: regrowing a deep nest's stack would copy it and fault in its
    // pages again at every doubling, and counting the `[` first would read
    // the text twice.
    constexpr std::size_t usual_depth = 256;
    loops.reserve(std::min(text.size(), usual_depth));
    begin_block(b);
    command c = next_command(in);
    while (c.kind != command_kind::end) {
        if (c.kind == command_kind::add && within_block(b.off, c.shift)) {
            emit_adds(b, in, c);
            continue;
        }
        move_by(b, c.shift);
        switch (c.kind) {
        case command_kind::add:
            emit_add(b, c.amount);
            break;
        case command_kind::output:
            emit_output(b, c.amount);
            break;
        case command_kind::input:
            use(b, b.off);
            forget(b, b.off);
            push_barrier(b, {opcode::input, b.off});
            break;
        case command_kind::invalid:
            use(b, b.off);
            push_barrier(b, {opcode::invalid, b.off});
            break;
        case command_kind::open:
            if (emit_scan(b, in))
                break;
            // A `[` that no `]` matches begins a block all the same; nothing
            // jumps to it, so that changes nothing.
            if (loops.size() == loops.capacity())
                loops.reserve(text.size());
            loops.push_back(open_loop_here(b));
            close_block_and_move(b);
            begin_block(b);
            loops.back().body = static_cast<std::uint32_t>(b.block_start);
            break;
        case command_kind::close:
            // The `]` matches the nearest `[` before it not matched yet: the
            // one the walk's backward search finds.
            use(b, b.off);
            if (loops.empty()) {
                push_barrier(b, {opcode::unmatched_end, b.off});
                break;
            }
            // A cell known to be 0 where the `]` tests it: the loop turns
            // once, and goes on in the block where its body has got to.
            if (const std::uint8_t* tested = known_value_of(b, b.off); tested != nullptr && *tested == 0) {
                loops.pop_back();
                break;
            }
            if (loops.back().body == b.block_start && b.off == 0 && body_is_arithmetic(b, loops.back())) {
                know_cells_kept(b, loops.back());
                if (collapse(b, loops.back())) {
                    loops.pop_back();
                    break;
                }
            }
            end_loop(b, static_cast<std::int32_t>(loops.back().body));
            loops.pop_back();
            break;
        case command_kind::end:
            break;
        }
        c = next_command(in);
    }
    move_by(b, c.shift);
    close_block_and_move(b);
    push_barrier(b, {opcode::end});
    return std::move(b.ops);
}
