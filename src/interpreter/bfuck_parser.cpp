#include "interpreter/bfuck_parser.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>

#include "frontend/die.h"
#include "interpreter/backend.h"
#include "interpreter/translate.h"
#include "interpreter/walk.h"

namespace {

tape machine; // the process's tape and data pointer, zeroed at start-up

// errno belongs to the program's own input and output: die() chooses its
// form by it. What the engine does for itself (allocating, compiling,
// freeing) must leave errno as it found it, even where it succeeds after a
// failed attempt.
struct errno_kept {
    int saved = errno;
    ~errno_kept() { errno = saved; }
};

std::optional<program> translate_if_memory(std::string_view text)
{
    const errno_kept kept;
    try {
        return translate(text);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

stop_reason run(std::string_view text)
{
    std::optional<program> code = translate_if_memory(text);
    if (!code) {
        // Without memory for the translation, walking the text does the same
        // with none.
        std::size_t pc = 0;
        return *walk(text, pc, machine, stdin, stdout);
    }
    const stop_reason reason = run_program(*code, machine, stdin, stdout);
    // Freeing the translation happens after the stop: errno as the stop left it.
    const errno_kept kept;
    code.reset();
    return reason;
}

} // namespace

void bfuck_parser(const char* text)
{
    const stop_reason reason = run(text);
    // Nothing may run between the failing point and die(): errno decides
    // the form of the message.
    if (reason != stop_reason::end)
        die(stop_message(reason));
}
