/*
 * Turns progress counts into one status line and redraws it in place on a stream. update and text
 * ask due whether enough time has passed, then pass a finished string to write; render holds the
 * wording and touches no state. open_ marks a line still lacking its newline, any_ a started
 * clock, and counting_ that figures have replaced texts. The destructor also ends an open line, so
 * the stream must still be usable then.
 */
#include "platform/core/progress_line.h"

#include <cmath>

namespace sa {

std::string groupedNumber(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in 1234567 at i = 1 (6 left)
        // and i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string ProgressLine::render(const std::string& what, std::int64_t done, std::int64_t total,
                                 const std::string& unit, double seconds) {
    std::string line = what + ": " + groupedNumber(done);
    if (total > 0) {
        // The cast drops the fraction: 2 of 3 shows 66%.
        long percent =
            static_cast<long>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
        line += " of " + groupedNumber(total) + " " + unit + " (" + std::to_string(percent) + "%)";
    } else {
        line += " " + unit;
    }
    // Past this point the rate is above zero, so the division for the time left is defined.
    if (seconds < 0.1 || done <= 0)
        return line;
    const double rate = static_cast<double>(done) / seconds;
    line += ", " + groupedNumber(static_cast<std::int64_t>(std::llround(rate))) + "/s";
    if (total > done) {
        // Rounded up, so 100 left at 30/s (3.33 s) shows 0:04.
        auto left = static_cast<std::int64_t>(std::ceil(static_cast<double>(total - done) / rate));
        char clock[32];
        if (left >= 3600)
            std::snprintf(
                clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(left / 3600),
                static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
        else
            std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(left / 60),
                          static_cast<long long>(left % 60));
        line += std::string(", ") + clock + " left";
    }
    return line;
}

ProgressLine::ProgressLine(std::FILE* out, std::function<Clock::time_point()> now)
    : out_(out), now_(std::move(now)) {}

ProgressLine::~ProgressLine() {
    finish();
}

bool ProgressLine::due(bool force) {
    const Clock::time_point now = now_();
    if (!any_) {
        started_ = now;
        any_ = true;
    } else if (!force && now - shown_ < std::chrono::milliseconds(100)) {
        return false;
    }
    shown_ = now;
    return true;
}

void ProgressLine::write(const std::string& line) {
    // The carriage return rewrites the line from its start; the escape sequence erases what a
    // longer earlier line left behind.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    open_ = true;
}

void ProgressLine::update(const std::string& what, std::int64_t done, std::int64_t total,
                          const std::string& unit) {
    if (!out_)
        return;
    if (any_ && what != what_) {
        // A new run on the same stream starts a line and a clock of its own.
        finish();
        // Makes due treat the coming call as a first one, which restarts started_ and shows at
        // once.
        any_ = false;
    }
    what_ = what;
    counting_ = true;
    // The final figures are forced through, or the line could stop short of the total.
    if (!due(total > 0 && done >= total))
        return;
    const double seconds = std::chrono::duration<double>(shown_ - started_).count();
    write(render(what, done, total, unit, seconds));
}

void ProgressLine::text(const std::string& shown) {
    // Figures, once a run gives them, say more than its window's texts.
    if (out_ && !counting_ && due(false))
        write(shown);
}

void ProgressLine::finish() {
    if (open_ && out_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    open_ = false;
    counting_ = false;
}

}  // namespace sa
