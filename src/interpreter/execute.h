#pragma once

#include <cstdio>

#include "interpreter/ops.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"

// Runs translated code on `t`, reading `in` and writing `out`, and says why
// it stopped. Output goes into `out` as each byte is produced; nothing here
// flushes it.
stop_reason execute(const program& code, tape& t, std::FILE* in, std::FILE* out);

// What a loop that can never end does: nothing observable, forever.
[[noreturn]] void run_forever();
