#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "interpreter/stop.h"
#include "interpreter/tape.h"

// The language executed the plain way: the text walked in place, one command
// at a time, each `]` that repeats searching back for its `[`. It is the
// definition the translating engine is tested against.
//
// At most `budget` commands run; when the text has not stopped by then the
// result is empty.
std::optional<stop_reason> reference_walk(std::string_view text, tape& t, std::FILE* in,
                                          std::FILE* out, std::uint64_t budget);
