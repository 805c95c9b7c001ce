#pragma once
// One function per harness: takes one input, checks what must hold for every
// input, and fails through fuzzFail when it does not. libFuzzer drives them
// in `make fuzz`; the replay test runs their corpora in `make test`.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sa::fuzz {

// What broke, for the replay (an exception) or libFuzzer (an abort).
class FuzzFailure : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};
[[noreturn]] void fuzzFail(const std::string& what);

inline void check(bool holds, const std::string& what) {
    if (!holds)
        fuzzFail(what);
}

int decimal(const std::uint8_t* data, std::size_t size);
int picture(const std::uint8_t* data, std::size_t size);
int date(const std::uint8_t* data, std::size_t size);
int csvImport(const std::uint8_t* data, std::size_t size);
int settings(const std::uint8_t* data, std::size_t size);

}  // namespace sa::fuzz

// Under libFuzzer each harness is its own program.
#ifdef SA_LIBFUZZER
#define SA_FUZZ_ENTRY(harness)                                                          \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return sa::fuzz::harness(data, size);                                           \
    }
#else
#define SA_FUZZ_ENTRY(harness)
#endif
