#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#include "frontend/die.h"
#include "interpreter/bfuck_parser.h"

namespace {

// The standard streams' buffers, here rather than allocated at the first
// read or write: an allocation that fails, or succeeds only after a failed
// attempt, would leave errno set by the program's I/O though the I/O itself
// went well, and change the form of a later error message.
char input_buffer[1 << 16];
char output_buffer[1 << 16];

} // namespace

int main(int argc, char** argv)
{
    // The modes the library would choose: a terminal sees each line as it
    // is written.
    // isatty() sets errno when the answer is no.
    const int saved_errno = errno;
    std::setvbuf(stdin, input_buffer, _IOFBF, sizeof input_buffer);
    std::setvbuf(stdout, output_buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof output_buffer);
    // Translating and compiling a large text make a few large arrays that
    // live only for a while. Left to itself, the allocator raises its
    // threshold for mapping memory of its own after the first such array is
    // freed, and keeps the later ones in its heap, where their pages stay
    // resident after they are freed; a fixed threshold gives them back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    errno = saved_errno;

    if (argc <= 1)
        die("Need more arguments.");

    bfuck_parser(argv[1]);

    // A run whose output did not arrive must not report success. A failed
    // write leaves errno set, so die() names the cause on standard error.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        die("Output error!");
    return EXIT_SUCCESS;
}
