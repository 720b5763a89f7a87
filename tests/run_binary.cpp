/*
 * Starts the executable in a forked child and turns its exit into a process_result. Input goes
 * through a temporary file written beforehand, and output is read back from others once the child
 * is gone, so no pipe can fill up and stall either side. The parent prepares descriptors and
 * arguments before the fork; the child then attaches its streams, applies its limits and execs,
 * while the parent polls until exit or deadline.
 */
#include "run_binary.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A file in the temporary directory, removed when it goes out of scope.
struct temp_file {
    std::string path;
    temp_file()
    {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/bfuck-test-XXXXXX";
        // mkstemp fills in the X's in place, so path then names the new file; the descriptor is
        // not needed, as users open it by path.
        const int fd = mkstemp(path.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        close(fd);
    }
    ~temp_file() { unlink(path.c_str()); }
    std::string read() const
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& data) const
    {
        std::ofstream(path, std::ios::binary) << data;
    }
};

int open_or_throw(const char* path, int flags)
{
    const int fd = open(path, flags);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot open ") + path);
    return fd;
}

// In the child, before exec: every mprotect that asks for read and write
// fails with EPERM; everything else is allowed.
void refuse_mprotect_rw()
{
    // Jump operands count the instructions to skip. Another architecture or system call falls into
    // an ALLOW. For mprotect, a protection of exactly read and write goes on to EPERM, while one
    // that adds PROT_EXEC differs and skips to the last ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mprotect, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PROT_READ | PROT_WRITE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after setting no_new_privs. Both settings
    // last across exec.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(126);
}

} // namespace

invocation with_text(std::string text, std::string input)
{
    invocation how;
    how.args = std::vector<std::string>{std::move(text)};
    how.input = std::move(input);
    return how;
}

process_result run_bfuck(const invocation& how, std::chrono::milliseconds deadline)
{
    temp_file in_file, out_file, err_file;
    in_file.write(how.input);

    // A directory opens for reading, but every read from it fails.
    const int in_fd = how.in == stdin_kind::directory ? open_or_throw("/", O_RDONLY | O_DIRECTORY)
                                                      : open_or_throw(in_file.path.c_str(), O_RDONLY);
    // Writes to /dev/full fail with ENOSPC.
    const int out_fd = how.out == stdout_kind::full_device ? open_or_throw("/dev/full", O_WRONLY)
                                                           : open_or_throw(out_file.path.c_str(), O_WRONLY);
    const int err_fd = open_or_throw(err_file.path.c_str(), O_WRONLY);

    std::vector<std::string> words{BFUCK_BINARY};
    if (how.args)
        words.insert(words.end(), how.args->begin(), how.args->end());
    // These point into the strings of words, which must not change or go away before execv.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // Closing comes after the dup2 calls, which would otherwise fill the stream again.
        if (how.in == stdin_kind::closed)
            close(0);
        if (how.out == stdout_kind::closed)
            close(1);
        for (int fd : {in_fd, out_fd, err_fd})
            if (fd > 2)
                close(fd);
        // The limit is set before exec, so the program's own loading counts against it too.
        if (how.address_space) {
            const rlimit limit{*how.address_space, *how.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        if (how.refuse_mprotect_rw)
            refuse_mprotect_rw();
        execv(argv[0], argv.data());
        // Reached only when execv fails; the caller sees 127 as the exit status, or 126 when a
        // limit could not be set.
        _exit(127);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);

    process_result result;
    int status = 0;
    const auto stop_at = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // With WNOHANG this gives 0 while the child still runs.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() >= stop_at) {
            kill(child, SIGKILL);
            // Waits for the killed child, so that no zombie stays and its output files no longer
            // change.
            waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal keeps the -1.
    if (!result.timed_out && WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    if (how.out == stdout_kind::file)
        result.out = out_file.read();
    result.err = err_file.read();
    return result;
}
