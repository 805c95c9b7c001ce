// Dates: ISO text and day numbers agree both ways, and no day is refused
// inside the range or accepted outside it.
#include <cstring>
#include <string_view>

#include "harnesses.h"
#include "platform/core/date.h"

namespace sa::fuzz {

int date(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto day = parseIsoDate(text)) {
        // The text must come back byte for byte, so parseIsoDate may accept only the spelling
        // isoDate prints: were 2024-1-5 accepted, it would print as 2024-01-05 and fail here.
        check(isoDate(*day) == text, "an ISO date prints as read: " + std::string(text));
        YearMonthDay ymd = civilDate(*day);
        check(dayNumber(ymd) == *day, "civil date and day number agree");
        check(isValidDate(ymd.year, ymd.month, ymd.day), "a date read is valid");
    }
    if (size >= 4) {
        std::int32_t raw;
        // The input has no promised alignment for a 32-bit integer, so its first four bytes are
        // copied, in the machine's own byte order.
        std::memcpy(&raw, data, 4);
        try {
            YearMonthDay ymd = civilDate(raw);
            check(dayNumber(ymd) == raw, "day number round trip");
            // A text that parseIsoDate refuses gives an empty optional, which equals no number, so
            // a refusal fails this check too.
            check(parseIsoDate(isoDate(raw)) == raw, "ISO round trip");
            check(yearOf(raw) == ymd.year && monthOf(raw) == ymd.month && dayOf(raw) == ymd.day,
                  "parts agree");
        } catch (const DateError&) {
            static const DayNumber first = dayNumber(kFirstYear, 1, 1);
            static const DayNumber last = dayNumber(kLastYear, 12, 31);
            check(raw < first || raw > last, "a day inside the range is refused");
        }
    }
    return 0;
}

}  // namespace sa::fuzz

SA_FUZZ_ENTRY(date)
