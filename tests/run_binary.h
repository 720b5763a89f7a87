#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Runs the built bfuck executable as a user would, with its standard streams
// attached to files, devices or nothing, and collects what it left behind.

enum class stdin_kind { bytes, closed, directory };
enum class stdout_kind { file, full_device, closed };

struct invocation {
    std::optional<std::vector<std::string>> args; // empty: no argument at all
    std::string input;                            // for stdin_kind::bytes
    stdin_kind in = stdin_kind::bytes;
    stdout_kind out = stdout_kind::file;
    // Limits that the process starts under.
    std::optional<unsigned long> address_space; // bytes, as `prlimit --as`
    // The system refuses to make memory writable again (mprotect with
    // PROT_READ | PROT_WRITE fails with EPERM), as a hardened sandbox may.
    bool refuse_mprotect_rw = false;
};

struct process_result {
    bool timed_out = false; // still running at the deadline, then killed
    int exit_status = -1;   // -1 when it did not exit normally
    std::string out;        // standard output, when it went to a file
    std::string err;        // standard error
};

process_result run_bfuck(const invocation& how,
                         std::chrono::milliseconds deadline = std::chrono::seconds(30));

// A single-argument invocation.
invocation with_text(std::string text, std::string input = "");
