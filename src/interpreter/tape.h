#pragma once

#include <cstdint>

// The machine state of a running program.
inline constexpr std::int64_t tape_size = 10000;

struct tape {
    std::uint8_t memory[tape_size] = {};
    // Index of the current cell. It may stand off the tape while no command
    // uses the cell; a command that reads or writes a cell there fails.
    std::int64_t p = 0;

    bool operator==(const tape&) const = default;
};

inline bool on_tape(std::int64_t index)
{
    return index >= 0 && index < tape_size;
}
