#pragma once

#include <string_view>

#include "interpreter/ops.h"

// Translates a program text into operations: runs folded, loop idioms turned
// into closed forms, jumps resolved and bounds checks placed once per block.
// Any text translates; what it cannot run becomes an operation that stops
// the run when it is reached.
program translate(std::string_view text);
