#pragma once
// One file of the sample company: the header row, then rows checked against
// the declared columns (type, length, digits and places), so that every
// file imports. Written through the one output writer: close() ends the
// writing, publish() puts the file in place; a file never published leaves
// nothing behind.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/sample_company.h"
#include "platform/core/date.h"
#include "platform/core/decimal.h"
#include "platform/core/output_file.h"

namespace sa::app::sample {

class CsvFile {
  public:
    CsvFile(const SampleTable& table, const std::filesystem::path& dir);
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;
    void text(std::string_view value) {
        const SampleColumn& c = column(SampleColumnType::String);
        if (value.size() > static_cast<std::size_t>(c.size) ||
            (!value.empty() && value.back() == ' '))
            fail("text \"" + std::string(value) + "\" does not fit");
        if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
            buffer_ += value;
            return;
        }
        buffer_ += '"';
        for (char ch : value) {
            if (ch == '"')
                buffer_ += '"';
            buffer_ += ch;
        }
        buffer_ += '"';
    }
    void number(std::int64_t value) {
        column(SampleColumnType::Long);
        if (value < INT32_MIN || value > INT32_MAX)
            fail("number out of range");
        appendInteger(value);
    }
    void day(DayNumber value) {
        column(SampleColumnType::Date);
        if (value != kNoDate)
            buffer_ += isoDate(value);
    }
    void flag(int value) {
        column(SampleColumnType::Byte);
        if (value < 0 || value > 255)
            fail("byte out of range");
        appendInteger(value);
    }
    // At least two places, at most the field's; rounded as a store rounds.
    void amount(const Decimal& value) {
        std::size_t index = column_;
        column(SampleColumnType::Decimal);
        Decimal stored = specs_[index].store(value, names_[index]);
        Decimal shown = stored.normalized();
        if (shown.scale() < 2)
            shown = shown.rounded(2);
        appendDecimal(shown);
    }
    void endRow() {
        if (column_ != table_.columns.size())
            fail("row has " + std::to_string(column_) + " values");
        buffer_ += '\n';
        column_ = 0;
        ++rows_;
        if (buffer_.size() >= kFlushAt)
            flush();
    }

    std::int64_t rows() const { return rows_; }
    const std::string& table() const { return table_.name; }

    void close();
    void publish();

  private:
    static constexpr std::size_t kFlushAt = 1 << 20;

    const SampleColumn& column(SampleColumnType type) {
        if (column_ >= table_.columns.size())
            fail("too many values in a row");
        const SampleColumn& c = table_.columns[column_];
        if (c.type != type)
            fail("value of the wrong type");
        if (column_)
            buffer_ += ',';
        ++column_;
        return c;
    }
    // The field named is the one last begun.
    [[noreturn]] void fail(const std::string& what) const;
    void appendInteger(std::int64_t value) {
        char digits[24];
        int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
        buffer_.append(digits, static_cast<std::size_t>(n));
    }
    // The values here have at most 15 digits: plain 64-bit formatting.
    void appendDecimal(const Decimal& value) {
        Int128 m = value.mantissa();
        bool negative = m < 0;
        std::uint64_t magnitude = static_cast<std::uint64_t>(negative ? -m : m);
        char digits[32];
        int pos = 0;
        int scale = value.scale();
        do {
            digits[pos++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0 || pos <= scale);
        if (negative)
            buffer_ += '-';
        for (int i = pos - 1; i >= 0; --i) {
            buffer_ += digits[i];
            if (i == scale && i != 0)
                buffer_ += '.';
        }
    }
    void flush();
    const SampleTable& table_;
    OutputFile file_;
    std::string buffer_;
    std::vector<FieldSpec> specs_;
    std::vector<std::string> names_;
    std::size_t column_ = 0;
    std::int64_t rows_ = 0;
};

}  // namespace sa::app::sample
