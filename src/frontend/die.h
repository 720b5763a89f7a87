#pragma once

// The one way a failure leaves the process: print `message` and exit with
// status 1. When an earlier library or system call has left errno set, the
// message goes to standard error with that error's description (perror);
// otherwise it goes to standard output as "[:-(] Error: <message>".
[[noreturn]] void die(const char* message);
