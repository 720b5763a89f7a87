// The executable as a user meets it: bytes on both streams and the status.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "run_binary.h"

using namespace std::string_literals;

namespace {

std::string all_bytes_from_one()
{
    std::string s;
    for (int i = 1; i <= 256; ++i)
        s.push_back(static_cast<char>(i & 0xFF));
    return s;
}

const std::string error_line = "[:-(] Error: ";

struct cli_case {
    const char* name;
    invocation how;
    std::string out;
    std::string err;
    int status;
};

invocation with_streams(std::string text, stdin_kind in, stdout_kind out)
{
    invocation how = with_text(std::move(text));
    how.in = in;
    how.out = out;
    return how;
}

invocation with_args(std::vector<std::string> args)
{
    invocation how;
    how.args = std::move(args);
    return how;
}

// A hardened sandbox that refuses to make memory writable again: freeing
// native code then fails, which must not change how an error is reported.
invocation refusing_mprotect_rw(std::string text)
{
    invocation how = with_text(std::move(text));
    how.refuse_mprotect_rw = true;
    return how;
}

std::vector<cli_case> cases()
{
    return {
        {"no_argument", invocation{}, error_line + "Need more arguments.\n", "", 1},
        {"empty_text", with_text(""), "", "", 0},
        {"sample", with_text("++++++++[>++++++++<-]>+."), "A", "", 0},
        {"two_cells", with_text("++>+++.<."), "\x03\x02", "", 0},
        {"wraps_below_zero", with_text("-."), "\xff", "", 0},
        {"wraps_above_255", with_text(std::string(256, '+') + "."), "\0"s, "", 0},
        {"input_then_end", with_text(",.,.,.", "AB"), "AB\xff", "", 0},
        {"end_of_input_plus_one", with_text(",+.", ""), "\0"s, "", 0},
        {"loop_body_runs_once_at_zero", with_text("[+.]"), all_bytes_from_one(), "", 0},
        {"nested_loops", with_text("++[>++[>+<-]<-]>>."), "\x04", "", 0},
        {"stray_close_on_zero", with_text("+[-]]]."), "\0"s, "", 0},
        {"spaces_and_line_feeds", with_text("++ +\n[->++<]>."), "\x06", "", 0},
        {"later_arguments_ignored", with_args({"+.", "not a program"}), "\x01", "", 0},
        {"invalid_after_commands", with_text("+++x"), "\x03" + error_line + "Invalid operant!\n", "", 1},
        {"invalid_alone", with_text("x"), "\0"s + error_line + "Invalid operant!\n", "", 1},
        {"tab_is_invalid", with_text("+\t+."), "\x01" + error_line + "Invalid operant!\n", "", 1},
        {"carriage_return_is_invalid", with_text("+\r\n"), "\x01" + error_line + "Invalid operant!\n", "", 1},
        {"high_byte_is_invalid", with_text("++\x80"), "\x02" + error_line + "Invalid operant!\n", "", 1},
        {"byte_255_is_invalid", with_text("+\xff"), "\x01" + error_line + "Invalid operant!\n", "", 1},
        {"nothing_after_invalid_runs", with_text("+.x+."), "\x01\x01" + error_line + "Invalid operant!\n", "", 1},
        {"pointer_may_leave_and_return", with_text("<>+."), "\x01", "", 0},
        {"last_cell", with_text(std::string(9999, '>') + "+."), "\x01", "", 0},
        {"past_last_cell", with_text("+." + std::string(10000, '>') + "+."), "\x01" + error_line + "Pointer out of range!\n", "", 1},
        {"left_of_first_cell", with_text("<+"), error_line + "Pointer out of range!\n", "", 1},
        {"output_off_tape_writes_nothing", with_text("<."), error_line + "Pointer out of range!\n", "", 1},
        {"invalid_off_tape_is_a_range_error", with_text("<x"), error_line + "Pointer out of range!\n", "", 1},
        {"unmatched_close_on_nonzero", with_text("+.]"), "\x01" + error_line + "Unmatched ']'!\n", "", 1},
        {"unmatched_close_on_zero", with_text("]+."), "\x01", "", 0},
        {"unmatched_open_is_harmless", with_text("+[.-"), "\x01", "", 0},
        {"closed_input_sets_errno", with_streams(",.x", stdin_kind::closed, stdout_kind::file),
         "\xff\xff", "Invalid operant!: Bad file descriptor\n", 1},
        {"directory_input_sets_errno", with_streams(",.x", stdin_kind::directory, stdout_kind::file),
         "\xff\xff", "Invalid operant!: Is a directory\n", 1},
        {"full_device", with_streams("+.", stdin_kind::bytes, stdout_kind::full_device),
         "", "Output error!: No space left on device\n", 1},
        {"full_device_without_output", with_streams("+", stdin_kind::bytes, stdout_kind::full_device),
         "", "", 0},
        {"closed_output", with_streams("+.", stdin_kind::bytes, stdout_kind::closed),
         "", "Output error!: Bad file descriptor\n", 1},
        {"closed_output_without_output", with_streams("+", stdin_kind::bytes, stdout_kind::closed),
         "", "", 0},
        // Beyond what a 16-bit program counter reaches, and a loop across it.
        {"long_text", with_text(std::string(65, '+') + std::string(131000, ' ') + "."), "A", "", 0},
        {"nesting_60000_deep", with_text("+" + std::string(60000, '[') + "-" + std::string(60000, ']') + "."), "\0"s, "", 0},
        {"unclosed_nesting_60000_deep", with_text(std::string(60000, '[') + "+." + std::string(30000, ']')),
         all_bytes_from_one(), "", 0},
        {"excess_closes_60000", with_text("+" + std::string(30000, '[') + "-" + std::string(60000, ']') + "+."),
         "\x01", "", 0},
        {"long_loop", with_text("++[>+" + std::string(100000, '\n') + "<-]>."), "\x02", "", 0},
        {"freeing_code_refused_then_invalid", refusing_mprotect_rw("++[.-]+++x"),
         "\x02\x01\x03" + error_line + "Invalid operant!\n", "", 1},
        {"freeing_code_refused_then_end", refusing_mprotect_rw("++[.-]+."), "\x02\x01\x01", "", 0},
        {"freeing_code_refused_after_input_error",
         [] {
             invocation how = refusing_mprotect_rw("+[.-],.x");
             how.in = stdin_kind::directory;
             return how;
         }(),
         "\x01\xff\xff", "Invalid operant!: Is a directory\n", 1},
    };
}

void PrintTo(const cli_case& c, std::ostream* os)
{
    *os << c.name;
}

class cli : public testing::TestWithParam<cli_case> {};

TEST_P(cli, streams_and_status)
{
    const cli_case& c = GetParam();
    const process_result r = run_bfuck(c.how);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, c.status);
}

INSTANTIATE_TEST_SUITE_P(cases, cli, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<cli_case>& info) { return info.param.name; });

// Under an address-space limit too tight for the translation (or tight
// enough that an allocation succeeds only after a failed attempt), a text
// runs exactly as it does with memory to spare: the text is walked instead,
// and errno keeps only what the program's own I/O left there.
struct memory_case {
    const char* name;
    std::string text;
    std::string input;
    std::string out;
};

std::string copies(const std::string& piece, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += piece;
    return s;
}

void PrintTo(const memory_case& c, std::ostream* os)
{
    *os << c.name;
}

class cli_low_memory : public testing::TestWithParam<memory_case> {};

TEST_P(cli_low_memory, runs_as_with_memory_to_spare)
{
    const memory_case& c = GetParam();
    int ran = 0;
    // From below what a process needs to start up to well past what the
    // largest translation needs.
    for (unsigned long limit = 1024 * 1024; limit <= 8 * 1024 * 1024; limit += 64 * 1024) {
        // Whether the process can start and stop at all with this argument
        // vector: the ignored second argument takes the text's room. Probed
        // a little below the limit, so the run has some room to spare.
        invocation probe;
        probe.args = std::vector<std::string>{"", c.text};
        probe.address_space = limit - 64 * 1024;
        if (run_bfuck(probe).exit_status != 0)
            continue;
        invocation how = with_text(c.text, c.input);
        how.address_space = limit;
        const process_result r = run_bfuck(how);
        ASSERT_FALSE(r.timed_out) << "limit " << limit;
        EXPECT_EQ(r.out, c.out) << "limit " << limit;
        EXPECT_EQ(r.err, "") << "limit " << limit;
        EXPECT_EQ(r.exit_status, 1) << "limit " << limit;
        ++ran;
        if (testing::Test::HasFailure())
            return;
    }
    if (ran == 0)
        GTEST_SKIP() << "this build needs more address space than any limit tried (a sanitizer build)";
    EXPECT_GT(ran, 40);
}

std::vector<memory_case> memory_cases()
{
    const std::string invalid = "[:-(] Error: Invalid operant!\n";
    return {
        {"small", copies("+[-]", 100) + "+[.-]x", "", "\x01\x00"s + invalid},
        {"medium", copies("+[-]", 8000) + "+[.-]x", "", "\x01\x00"s + invalid},
        {"large", copies("+[-]", 32000) + "+[.-]x", "", "\x01\x00"s + invalid},
        {"deep_nest", "+" + std::string(20000, '[') + "-" + std::string(20000, ']') + "x", "", "\0"s + invalid},
        {"io", copies("+[-],.", 20000) + "x", "AB", "AB" + std::string(19998, '\xff') + "\xff" + invalid},
    };
}

INSTANTIATE_TEST_SUITE_P(texts, cli_low_memory, testing::ValuesIn(memory_cases()),
                         [](const testing::TestParamInfo<memory_case>& info) { return info.param.name; });

// Loops that can never end keep running, as the plain walk would.
TEST(cli_never_ending, keeps_running)
{
    for (const char* text :
         {"+[]", "+[--]", "+[-->+<]", "+.[>+<]", "[>+<]+[>-<]", "+[>[->+<]<--]", "+[>+[->+<]>-<<----]"}) {
        const process_result r = run_bfuck(with_text(text), std::chrono::milliseconds(300));
        EXPECT_TRUE(r.timed_out) << text;
    }
}

TEST(cli_never_ending, loop_entered_at_zero_on_its_own_cell_ends)
{
    const process_result r = run_bfuck(with_text("[--]>[>+<]+."));
    EXPECT_EQ(r.out, "\x01");
    EXPECT_EQ(r.exit_status, 0);
}

} // namespace

namespace {

// The output of a program that writes far more than any buffer holds
// arrives whole: 16 * 256^3 bytes, each run of 256 counting down 0, 255 .. 1.
TEST(cli_large_output, arrives_whole)
{
    const process_result r = run_bfuck(with_text("++++++++++++++++[>[>[>[.-]<-]<-]<-]"), std::chrono::seconds(120));
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    ASSERT_EQ(r.out.size(), std::size_t{16} << 24);
    for (std::size_t i = 0; i < r.out.size(); i += 4099) {
        ASSERT_EQ(static_cast<unsigned char>(r.out[i]), (256 - i % 256) % 256) << "at byte " << i;
    }
}

// A reader that goes away early ends the writer the platform's way (by
// SIGPIPE); it neither hangs nor crashes.
TEST(cli_closed_pipe, ends_the_writer)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        signal(SIGPIPE, SIG_DFL);
        execl(BFUCK_BINARY, BFUCK_BINARY, "+[.]", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char byte = 0;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    close(fds[0]);

    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 2000 && (done = waitpid(child, &status, WNOHANG)) == 0; ++i)
        usleep(5000);
    if (done != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running after its reader went away";
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

} // namespace
