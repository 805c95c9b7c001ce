#include "app/sample_csv.h"

#include <stdexcept>

namespace sa::app::sample {

CsvFile::CsvFile(const SampleTable& table, const std::filesystem::path& dir)
    : table_(table),
      final_(dir / (table.name + ".csv")),
      temporary_(dir / ("." + table.name + ".csv.tmp")) {
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_)
        throw std::runtime_error("cannot write " + temporary_.string());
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

CsvFile::~CsvFile() {
    if (file_)
        std::fclose(file_);
    if (!published_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void CsvFile::close() {
    flush();
    bool ok = std::fflush(file_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok)
        throw std::runtime_error("cannot write " + temporary_.string());
}

void CsvFile::publish() {
    std::error_code error;
    std::filesystem::rename(temporary_, final_, error);
    if (error)
        throw std::runtime_error("cannot write " + final_.string() + ": " + error.message());
    published_ = true;
}

void CsvFile::fail(const std::string& what) const {
    std::string field = column_ > 0 ? names_[column_ - 1] : table_.name;
    throw std::logic_error("sample " + table_.name + " row " + std::to_string(rows_ + 1) +
                           " field " + field + ": " + what);
}

void CsvFile::flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        throw std::runtime_error("cannot write " + temporary_.string());
    buffer_.clear();
}

}  // namespace sa::app::sample
