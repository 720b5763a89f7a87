#pragma once

#include <cstddef>
#include <string>

// A loop that rotates a ring of `cells` cells by one every turn, through a
// temporary past them, the first cell then gaining 1 and `doubled` times
// the second; its counter is the cell before the ring. Its turn is an
// affine map of the ring's cells, which native code may sum at once.
inline std::string rotated_ring(int cells, int doubled)
{
    const auto n = static_cast<std::size_t>(cells);
    std::string text = "[>[-" + std::string(n, '>') + "+" + std::string(n, '<') + "]";
    for (int i = 0; i < cells; ++i)
        text += ">[-<+>]";
    text += std::string(n, '<') + "+>[-<" + std::string(static_cast<std::size_t>(doubled), '+') + ">" +
            std::string(n - 1, '>') + "+" + std::string(n - 1, '<') + "]" + std::string(n - 1, '>') + "[-" +
            std::string(n - 1, '<') + "+" + std::string(n - 1, '>') + "]" + std::string(n, '<');
    return text + "<-]";
}
