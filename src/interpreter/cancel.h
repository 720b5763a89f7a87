#pragma once

#include <atomic>
#include <cstddef>

// Compiling on another thread gives up once nobody waits for it: the long
// passes over the operations look at the flag every so many operations, and
// a pass that sees it set returns at once with a result that its caller,
// seeing the flag set too, throws away.
struct cancel_flag {
    const std::atomic<bool>* set = nullptr; // none: never cancelled

    bool raised() const { return set != nullptr && set->load(std::memory_order_relaxed); }
    // How many operations a pass reads between looks.
    static constexpr std::size_t every = 4096;
};
