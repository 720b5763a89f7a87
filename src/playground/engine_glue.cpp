// The engine as the playground's WebAssembly module sees it: plain C
// functions over one machine held here. The page's worker writes the text
// and input into buffers handed out by bf_text / bf_input, then runs, locates
// an error or steps. Output goes to JavaScript as it is written, through
// Module.onOutput, so that a program that never ends still shows what it
// wrote before it was stopped.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <emscripten/emscripten.h>

#include "interpreter/backend.h"
#include "interpreter/stop.h"
#include "interpreter/tape.h"
#include "interpreter/translate.h"
#include "interpreter/walk.h"

EM_JS(void, bf_emit_output, (const std::uint8_t* data, std::size_t size), {
    if (Module.onOutput)
        Module.onOutput(HEAPU8.slice(data, data + size));
});

namespace {

std::string text;
std::string input;
tape machine;

// Where the walk stands: the error position after bf_locate, the next
// command while stepping.
std::size_t pc = 0;
std::uint64_t commands_run = 0;

struct input_reader {
    std::size_t at = 0;
};
input_reader reader;

ssize_t read_input(void* cookie, char* buffer, std::size_t size)
{
    auto* r = static_cast<input_reader*>(cookie);
    const std::size_t n = std::min(size, input.size() - r->at);
    std::memcpy(buffer, input.data() + r->at, n);
    r->at += n;
    return static_cast<ssize_t>(n);
}

ssize_t write_output(void* cookie, const char* data, std::size_t size)
{
    if (cookie != nullptr)
        bf_emit_output(reinterpret_cast<const std::uint8_t*>(data), size);
    return static_cast<ssize_t>(size);
}

// Output of a walk that only looks for the error position is thrown away:
// the run before it has already shown it.
std::FILE* open_output(bool shown)
{
    static int show_marker;
    std::FILE* out = fopencookie(shown ? &show_marker : nullptr, "w",
                                 cookie_io_functions_t{nullptr, write_output, nullptr, nullptr});
    // Large chunks keep the calls into JavaScript rare on fast output.
    if (out != nullptr)
        std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
    return out;
}

std::FILE* open_input()
{
    reader = input_reader{};
    return fopencookie(&reader, "r", cookie_io_functions_t{read_input, nullptr, nullptr, nullptr});
}

// A stepping session keeps its streams open from step to step.
std::FILE* step_in = nullptr;
std::FILE* step_out = nullptr;

// Spaces and line feeds do nothing: a step stops only before a command, so
// that the command shown as next is one that does something.
void skip_blanks()
{
    while (pc < text.size() && (text[pc] == ' ' || text[pc] == '\n'))
        ++pc;
}

void close_stepping()
{
    if (step_in != nullptr)
        std::fclose(step_in);
    if (step_out != nullptr)
        std::fclose(step_out);
    step_in = step_out = nullptr;
}

} // namespace

extern "C" {

// Buffers of `size` bytes for the next run's text and input.
EMSCRIPTEN_KEEPALIVE char* bf_text(std::size_t size)
{
    text.assign(size, '\0');
    return text.data();
}

EMSCRIPTEN_KEEPALIVE char* bf_input(std::size_t size)
{
    input.assign(size, '\0');
    return input.data();
}

// Runs the text as the command line does: translated, then interpreted.
// Returns the stop_reason. Translation that runs out of memory aborts the
// module (exceptions are not caught in this build); the page reports that.
EMSCRIPTEN_KEEPALIVE int bf_run()
{
    close_stepping();
    machine = tape{};
    pc = 0;
    std::FILE* in = open_input();
    std::FILE* out = open_output(true);
    stop_reason reason;
    {
        const program code = translate(text);
        reason = run_program(code, machine, in, out, backend::interpreter);
    }
    std::fclose(out);
    std::fclose(in);
    return static_cast<int>(reason);
}

// Walks the text again from a fresh tape with the same input, to find the
// position where the run stopped: the engine does not keep positions in the
// text. Runs are deterministic, so the walk stops where the run did.
EMSCRIPTEN_KEEPALIVE int bf_locate()
{
    close_stepping();
    machine = tape{};
    pc = 0;
    std::FILE* in = open_input();
    std::FILE* out = open_output(false);
    const stop_reason reason = *walk(text, pc, machine, in, out);
    std::fclose(out);
    std::fclose(in);
    return static_cast<int>(reason);
}

EMSCRIPTEN_KEEPALIVE void bf_step_start()
{
    close_stepping();
    machine = tape{};
    pc = 0;
    step_in = open_input();
    step_out = open_output(true);
    skip_blanks();
}

enum step_mode : int {
    one_command = 0,
    to_close = 1,      // until the next command to run is `]`
    pointer_moves = 2, // until the pointer differs from where it was
    cell_changes = 3,  // until cell `cell` differs from its value before
    to_end = 4,
};

// Runs commands of the stepping session until `mode` is satisfied or the
// walk stops. Returns -1 when it can go on, else the stop_reason.
EMSCRIPTEN_KEEPALIVE int bf_step(int mode, std::int32_t cell)
{
    commands_run = 0;
    if (step_in == nullptr)
        return static_cast<int>(stop_reason::end);
    const std::int64_t pointer_before = machine.p;
    const bool watch_cell = mode == cell_changes && on_tape(cell);
    const std::uint8_t cell_before = watch_cell ? machine.memory[cell] : 0;
    std::optional<stop_reason> reason;
    // One command at a time even to the end, so that the count is exact.
    for (;;) {
        // A command that fails leaves pc on itself and counts as run; at the
        // end of the text there is none to run.
        commands_run += pc < text.size() ? 1 : 0;
        reason = walk(text, pc, machine, step_in, step_out, 1);
        if (!reason) {
            skip_blanks();
            // Only blanks were left: the run has ended with this step.
            if (pc == text.size())
                reason = walk(text, pc, machine, step_in, step_out);
        }
        if (reason || mode == one_command)
            break;
        if (mode == to_close && text[pc] == ']')
            break;
        if (mode == pointer_moves && machine.p != pointer_before)
            break;
        if (mode == cell_changes && (!watch_cell || machine.memory[cell] != cell_before))
            break;
    }
    std::fflush(step_out);
    if (!reason)
        return -1;
    close_stepping();
    return static_cast<int>(*reason);
}

EMSCRIPTEN_KEEPALIVE std::size_t bf_pc() { return pc; }
EMSCRIPTEN_KEEPALIVE double bf_commands_run() { return static_cast<double>(commands_run); }
EMSCRIPTEN_KEEPALIVE double bf_pointer() { return static_cast<double>(machine.p); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* bf_memory() { return machine.memory; }
EMSCRIPTEN_KEEPALIVE std::int32_t bf_tape_size() { return static_cast<std::int32_t>(tape_size); }

// The line the command line prints for a stop, without its line feed.
EMSCRIPTEN_KEEPALIVE const char* bf_error_line(int reason)
{
    static std::string line;
    line = std::string("[:-(] Error: ") + stop_message(static_cast<stop_reason>(reason));
    return line.c_str();
}

} // extern "C"
