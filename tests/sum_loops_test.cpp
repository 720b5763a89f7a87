// Which loops are summed at once: those whose cells are an affine map take a
// table each, and a stretch of native code has room for only so many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/affine_runs.h"
#include "interpreter/loops.h"
#include "interpreter/sum_loops.h"
#include "interpreter/translate.h"
#include "ring_texts.h"

namespace {

// Four cells scaled every turn, by 3, 5, 7 and `last`: a diagonal A of
// four cells, whose table is the biggest one.
std::string four_scaled_cells(int last)
{
    std::string text = "[";
    for (const int scale : {3, 5, 7, last})
        text += ">[->" + std::string(static_cast<std::size_t>(scale), '+') + "<]>[-<+>]";
    return text + "<<<<<<<<-]";
}

std::size_t loops_summed(const std::string& text)
{
    const program code = translate(text);
    const loop_structure structure = find_loops(code);
    const affine_runs runs = find_affine_runs(code, std::vector<bool>(code.size(), false), whole(code));
    const summed_loops summed = find_summed_loops(code, structure, runs);
    for (const summed_loop& loop : summed.loops)
        EXPECT_TRUE(loop.linear) << text;
    return summed.loops.size();
}

TEST(sum_loops, tables_until_they_fill_their_room)
{
    constexpr std::size_t room = max_linear_table_bytes / linear_table_bytes(4);
    // Each A different: one table each, until there is no more room.
    std::string different;
    for (std::size_t i = 0; i <= room; ++i)
        different += four_scaled_cells(static_cast<int>(9 + 2 * i));
    EXPECT_EQ(loops_summed(different), room);
    // The same A over and over: one table for all of them.
    std::string same;
    for (std::size_t i = 0; i < 3 * room; ++i)
        same += four_scaled_cells(9 + 2 * static_cast<int>(i % 2));
    EXPECT_EQ(loops_summed(same), 3 * room);
}

TEST(sum_loops, linear_loops_of_up_to_sixteen_cells)
{
    for (const int cells : {2, 5, 8, 11, 14, 16})
        EXPECT_EQ(loops_summed(rotated_ring(cells, 2)), 1U) << cells;
    // More cells than a table holds.
    EXPECT_EQ(loops_summed(rotated_ring(17, 2)), 0U);
    // An A of fourteen cells fills most of the room: another one does not
    // fit beside it, while the same one again shares its table.
    EXPECT_EQ(loops_summed(rotated_ring(14, 2) + ">" + rotated_ring(14, 3)), 1U);
    EXPECT_EQ(loops_summed(rotated_ring(14, 2) + ">" + rotated_ring(14, 2)), 2U);
}

} // namespace
