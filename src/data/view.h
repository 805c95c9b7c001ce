#pragma once
// Filtered, key-ordered views for the reports: a primary file read in one of
// its keys' order, outer-joined to related files, with a filter given as
// data. Values of the filter are bound parameters, never SQL text.
//
//     data::View view({.primary = data::file("ANALYSIS"),
//                      .order = data::key("ANS:SUPCUS_KEY"),
//                      .joins = {data::field("CUS:CUSNO"), data::field("PRO:PROCODE")},
//                      .filter = {data::equals(data::field("ANS:EOY"), period),
//                                 data::atLeast(data::field("CUS:CUSNO"), startCustomer),
//                                 data::atMost(data::field("CUS:CUSNO"), endCustomer)}});
//     while (view.next() == data::Result::Ok) { ... buffer(ANALYSIS), buffer(CUSTOMER) ... }
//
// Each row read lands in the calling thread's buffers: the primary file's and
// each joined file's. A joined file without a matching record has its buffer
// cleared (blank and zero fields), and its fields count as blank or zero in
// the filter, so a missing customer still gives its analysis line.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/record.h"

namespace sa::data {

enum class Compare : std::uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// The right-hand side of a condition. A text compared with a number field
// (Long, Date, Byte, Decimal) is read as a number, a blank or unreadable text
// counting as 0 (textAsNumber); a number compared with a String field is
// compared as its text. Trailing blanks never count.
using Operand = std::variant<std::int64_t, Decimal, std::string>;

struct Condition {
    FieldId field{};  // of the primary file or of a joined file
    Compare compare = Compare::Equal;
    Operand value{};
    // String fields: compare only the first `prefix` characters of the field
    // (6 for an analysis year against "202406"); 0 = the whole field.
    int prefix = 0;
};

inline Condition equals(FieldId f, Operand v, int prefix = 0) {
    return {f, Compare::Equal, std::move(v), prefix};
}
inline Condition atLeast(FieldId f, Operand v) {
    return {f, Compare::GreaterOrEqual, std::move(v)};
}
inline Condition atMost(FieldId f, Operand v) {
    return {f, Compare::LessOrEqual, std::move(v)};
}
inline Condition greaterThan(FieldId f, Operand v) {
    return {f, Compare::Greater, std::move(v)};
}

struct ViewSpec {
    FileId primary{};
    KeyId order{};  // a key of the primary file; invalid (-1): row id order
    // Fields of the primary file, ascending, in place of the key's (a report's
    // chosen order, "+CUS:CGRCODE,+CUS:ALPHA"); empty: the key's.
    std::vector<FieldId> sortBy{};
    // Each join names the related file's field (the sole component of one of
    // its unique keys: "CUS:CUSNO", "PRO:PROCODE", "CGR:CGRCODE"); the
    // primary's field that matches it comes from relations(). A field of
    // another kind, or with no relation to the primary, throws DataError.
    std::vector<FieldId> joins{};
    std::vector<Condition> filter{};  // all must hold; empty: every record
    // The fields the caller reads, of the primary and the joined files; a
    // file none of them belongs to is read whole, as is every file when this
    // is empty. The primary's order fields are always read. Fields left out
    // are blank or zero after each row, and a buffer so filled refuses to be
    // written (insert and update throw DataError) until it is cleared or
    // read whole again.
    std::vector<FieldId> reads{};
    // Decimal fields of one scale added up by the store as it reads each row
    // (a measure's twelve buckets), one value a row instead of a column a
    // field; read with View::sum. Their fields need not be among `reads`.
    std::vector<std::vector<FieldId>> sums{};
};

class View {
  public:
    // Checks the declaration (throws DataError naming the file, key or field at
    // fault); opens nothing until the first read.
    explicit View(ViewSpec spec);
    ~View();
    View(View&&) noexcept;
    View& operator=(View&&) noexcept;

    // The next row in key order that passes the filter, into the buffers.
    // End after the last (and on every later call).
    Result next();
    // Back to before the first row.
    void reset();
    // Another filter, and back to before the first row. The page statements
    // stay prepared while the filter's SQL is the same (only its values
    // differ), so a view read once per master record costs no new prepare.
    void refilter(std::vector<Condition> filter);
    // Rows that pass the filter (for a progress display); reads nothing into
    // the buffers.
    std::int64_t count() const;
    // The row last read's sum of `fields`, one of ViewSpec::sums; throws
    // DataError for fields the view was not asked to sum.
    Decimal sum(std::span<const FieldId> fields) const;

    const ViewSpec& spec() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The rule by which the report ranges compare a number with a text: the text,
// blanks trimmed, read as a decimal number; blank, or not a number at all,
// counts as 0 ("", "  " and "abc" are 0; "000123" is 123; "12.5" is 12.5).
Decimal textAsNumber(std::string_view text);
// -1, 0, 1 as `number` is below, equal to or above the text read as above.
int compareNumberText(const Decimal& number, std::string_view text);

}  // namespace sa::data
