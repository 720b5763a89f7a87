// On a terminal, standard output is line-buffered: a prompt that ends in a
// line feed shows before the program waits for input.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads from the terminal until `wanted` has arrived or `ms` have passed.
std::string read_until(int fd, const std::string& wanted, int ms)
{
    std::string got;
    while (got.find(wanted) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(terminal, prompt_appears_before_the_program_waits_for_input)
{
    termios settings{};
    cfmakeraw(&settings);
    settings.c_oflag |= OPOST | ONLCR; // a terminal's usual output handling
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &settings, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes '>' and a line feed, waits for a byte, then echoes it.
        const char* argv[] = {BFUCK_BINARY, "++++++++++>++++++++[<++++++>-]<++++.>++++++++++.,.", nullptr};
        execv(argv[0], const_cast<char**>(argv));
        _exit(127);
    }

    const std::string prompt = read_until(master, "\r\n", 5000);
    EXPECT_EQ(prompt, ">\r\n");

    ASSERT_EQ(write(master, "Q", 1), 1);
    const std::string echoed = read_until(master, "Q", 5000);
    EXPECT_EQ(echoed, "Q");

    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        kill(child, SIGKILL);
        FAIL() << "no exit";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(master);
}

// Input that fails after some bytes: the master side of a terminal whose
// other side has closed reads its pending bytes, then fails with EIO. The
// failed read gives 255 and leaves errno set, so a later error goes to
// standard error with that cause.
TEST(terminal, input_failing_midway)
{
    int master = -1, slave = -1;
    termios raw{};
    cfmakeraw(&raw);
    ASSERT_EQ(openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    ASSERT_EQ(write(slave, "AB", 2), 2);
    close(slave);
    usleep(10000); // let the bytes cross to the master side

    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(master, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execl(BFUCK_BINARY, BFUCK_BINARY, ",.,.,.x", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(master);
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(read_until(out[0], "\xff\xff", 5000), "AB\xff\xff");
    EXPECT_EQ(read_until(err[0], "\n", 5000), "Invalid operant!: Input/output error\n");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    close(out[0]);
    close(err[0]);
}

} // namespace
