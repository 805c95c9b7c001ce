#pragma once
// One line on a terminal that says how far a long run is: done of total,
// the rate and the time left, rewritten in place at most ten times a
// second. The clock is a parameter so that tests need no real time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace sa {

class ProgressLine {
  public:
    using Clock = std::chrono::steady_clock;

    // `what` names the run ("Customer Analysis Report"); nothing is ever
    // written when `out` is null.
    explicit ProgressLine(std::FILE* out, std::function<Clock::time_point()> now = Clock::now);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows the figures unless the last line went out less than 100 ms ago;
    // done == total always shows.
    void update(const std::string& what, std::int64_t done, std::int64_t total,
                const std::string& unit);
    // A text of the run's own ("Processing INHEAD 100234") on the line, at
    // the same pace, until the run gives figures.
    void text(const std::string& shown);
    // Ends the line, when one is open, so that the next output starts clean.
    void finish();
    bool open() const { return open_; }

    // "Posting: 1,234 of 5,678 invoices (21%), 410/s, 0:10 left"; without a
    // total "Posting: 1,234 invoices, 410/s"; the rate and time left once a
    // tenth of a second has passed.
    static std::string render(const std::string& what, std::int64_t done, std::int64_t total,
                              const std::string& unit, double seconds);

  private:
    // The time to show something: the first time, when `force`, or 100 ms
    // after the last.
    bool due(bool force);
    void write(const std::string& line);

    std::FILE* out_;
    std::function<Clock::time_point()> now_;
    Clock::time_point started_{};
    Clock::time_point shown_{};
    std::string what_;
    bool open_ = false;
    bool any_ = false;
    bool counting_ = false;  // figures came: the texts give way
};

// 1234567 -> "1,234,567"
std::string groupedNumber(std::int64_t value);

}  // namespace sa
