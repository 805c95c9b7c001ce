/*
 * Writes the header row from the table's columns and hands buffered text to the output writer.
 * close() flushes the rows still in memory, so it has to come before publish(), which commits the
 * closed file.
 */
#include "app/sample_csv.h"

#include <stdexcept>

namespace sa::app::sample {

CsvFile::CsvFile(const SampleTable& table, const std::filesystem::path& dir)
    : table_(table), file_((dir / (table.name + ".csv")).string()) {
    for (const auto& c : table.columns) {
        specs_.push_back(FieldSpec{c.size, c.places});
        names_.push_back(table.prefix + ":" + c.name);
    }
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i)
            buffer_ += ',';
        buffer_ += table.columns[i].name;
    }
    buffer_ += '\n';
}

// Every file is closed before any is put in place.
void CsvFile::close() {
    flush();
    file_.closeStream();
}

void CsvFile::publish() {
    file_.commitClosed();
}

void CsvFile::fail(const std::string& what) const {
    std::string field = column_ > 0 ? names_[column_ - 1] : table_.name;
    // rows_ counts finished rows, so the row in hand is one more: after 4 endRow() calls the
    // message says row 5.
    throw std::logic_error("sample " + table_.name + " row " + std::to_string(rows_ + 1) +
                           " field " + field + ": " + what);
}

void CsvFile::flush() {
    file_.write(buffer_);
    buffer_.clear();
}

}  // namespace sa::app::sample
