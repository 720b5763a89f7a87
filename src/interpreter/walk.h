#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "interpreter/stop.h"
#include "interpreter/tape.h"

// The language executed the plain way: the text walked in place, one command
// at a time, each `]` that repeats searching back for its `[`. It needs no
// memory beyond the tape, so it is what runs when translation cannot have
// any, and it is the definition that the translating engine is tested
// against.
//
// Runs from position `pc` of the text and leaves `pc` where the walk got to.
// At most `budget` commands run (one is one byte reached); when the text has
// not stopped by then the result is empty and the walk can go on from `pc`.
// A command that fails leaves `pc` on itself.
std::optional<stop_reason> walk(std::string_view text, std::size_t& pc, tape& t, std::FILE* in,
                                std::FILE* out,
                                std::uint64_t budget = std::numeric_limits<std::uint64_t>::max());
