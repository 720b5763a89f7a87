#pragma once

#include <cstdint>

// The machine state of a running program.
inline constexpr std::int64_t tape_size = 10000;

// Cells on each side of the tape that are 0 and that nothing ever writes:
// a scan with a stride up to this long that runs off the tape stops in
// them, at the first cell off it, so native code can test where a scan
// stopped rather than each cell it passes.
inline constexpr std::int64_t tape_margin = 64;

struct tape {
    std::uint8_t margin_before[tape_margin] = {};
    std::uint8_t memory[tape_size] = {};
    std::uint8_t margin_after[tape_margin] = {};
    // Index of the current cell. It may stand off the tape while no command
    // uses the cell; a command that reads or writes a cell there fails.
    std::int64_t p = 0;

    bool operator==(const tape&) const = default;
};

inline bool on_tape(std::int64_t index)
{
    return index >= 0 && index < tape_size;
}
