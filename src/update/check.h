#pragma once
// Checks of our own invariants (a bucket index outside 1..12, a plan applied
// to the wrong record). They stay on in release builds: a broken invariant in
// the posting would write wrong totals, so it stops the process with a message.
#include <cstdio>
#include <cstdlib>

#define SA_UPDATE_CHECK(condition, message)                                                    \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, message, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
