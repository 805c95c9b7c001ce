/*
 * Ends a failed check: with SA_LIBFUZZER it prints and aborts, otherwise it throws FuzzFailure.
 */
#include <cstdio>
#include <cstdlib>

#include "harnesses.h"

namespace sa::fuzz {

void fuzzFail(const std::string& what) {
#ifdef SA_LIBFUZZER
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
#else
    throw FuzzFailure(what);
#endif
}

}  // namespace sa::fuzz
