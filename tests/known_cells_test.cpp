// The cells known to be on the tape before a scan, from which native code
// leaves out the check before the scan's first cells: too many would let a
// scan read off the tape, which no output shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "interpreter/known_cells.h"
#include "interpreter/loops.h"
#include "interpreter/translate.h"

namespace {

struct known_case {
    const char* text;
    std::optional<std::pair<std::int32_t, std::int32_t>> known; // before its last scan
};

TEST(known_cells, before_a_scan)
{
    static const known_case cases[] = {
        {"[>]", std::nullopt},              // nothing ran before it
        {"+[>]", {{0, 0}}},                 // the block it ends
        {",[>]", {{0, 0}}},
        {">+>+<<[<]", {{1, 2}}},            // cells the block uses, not p itself
        {"+>>[>]", {{-2, -2}}},             // moved after the block
        {"+[>+<-]>>>[>]", {{-3, -2}}},      // a multiply's cells
        {"+[.>]>[>]", {{-1, -1}}},          // the cell a loop's end read, then a move
        {"[<]>[>]", {{-1, -1}}},            // the cell a scan stopped on
        // A scan from a cell on the tape leaves the cell a stride back from
        // where it stopped known too: it lies between the two.
        {"+[>]+[<]", {{-1, 0}}},
        {"+[>>]+[<]", {{-2, 0}}},
        {"+[<<]+[>]", {{0, 2}}},
        {"+[>]>[<]", {{-2, -1}}},           // then a move
        {"+[>]>+[<]", {{-2, 0}}},           // a block next to it: both
        {"+[>]>>>+[<]", {{0, 0}}},          // a block apart from it: only the block
        {"[>]+[<]", {{0, 0}}},              // started from a cell not known
        {"+[>][+[<]>-]", {{0, 0}}},         // the block after it is a loop's head
        {"+[[>]+[<]>-]", {{0, 0}}},         // the first scan is a loop's head
        {"+>>>+<<<[>>[-]<[>]<+]", {{1, 1}}}, // a loop's head block, then a move
        // A loop jumps back to the scan or to the move before it, with only
        // the cell its end read: what came before the loop does not count.
        {"+>>>+<<<[[>]+]", std::nullopt},
        {"+>>>+<<<[>[>]<+]", std::nullopt},
    };
    for (const known_case& c : cases) {
        const program code = translate(c.text);
        const loop_structure loops = find_loops(code);
        std::optional<std::size_t> scan;
        for (std::size_t pc = 0; pc < code.size(); ++pc) {
            if (code[pc].code == opcode::scan)
                scan = pc;
        }
        ASSERT_TRUE(scan.has_value()) << c.text;
        const known_cells known = known_before_scan(code, loops, *scan);
        if (c.known) {
            EXPECT_EQ(known.lo, c.known->first) << c.text;
            EXPECT_EQ(known.hi, c.known->second) << c.text;
        } else {
            EXPECT_GT(known.lo, known.hi) << c.text;
        }
    }
}

} // namespace
