#pragma once
// Import and export of a data file as CSV: a header row of field names
// (without prefix: CUSNO,NAME,...), one record a line, dates YYYY-MM-DD (empty
// for no date), decimals as plain numbers (-1234.56), strings as stored.
// Export of an import gives back the same values.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "data/record.h"

namespace sa::data {

// A refused CSV file: where and why. `line` is the physical line the record
// starts on (1 = the header row), `field` the column's field ("CUS:NAME";
// empty when the fault is not in one field).
class ImportError : public DataError {
  public:
    ImportError(std::string file, long line, std::string field, const std::string& what);
    const std::string& file() const { return file_; }
    long line() const { return line_; }
    const std::string& field() const { return field_; }

  private:
    std::string file_;
    long line_;
    std::string field_;
};

// Adds every record of the CSV file to `table` (a main file, not an alias),
// all in one transaction: on any refused row nothing of the file is added.
// Columns may come in any order; a field without a column takes its initial
// value (blank, zero, no date, `SHD:DOCTYPE` "I"). Refused, as ImportError
// naming the file, the line and the field: an unknown or repeated column, a
// row with more or fewer values than the header, a text too long for its
// field, a date that does not exist (2025-02-30), a number with more places
// than the field (1.234 into 11.2, never rounded) or too large for it, a
// number that is not one, a second record with the values of a unique key
// (in the file or already in the table), a text that is not valid UTF-8 or
// holds a control character other than tab or a line end, and, unless
// allowDuplicates, a row equal in every field to a record that was in the
// table before (the same file imported twice would double its lines; rows
// repeated within the file are kept). A bad value is quoted up to 60 characters. A file that
// cannot be read, or an empty one (no header row), is an ImportError at line 0.
// Throws CompanyError when the company cannot be opened, DataError for an
// alias or an unknown table. Returns the number of records added.
// How far an import is: the file being read, its bytes read and its size.
using ImportProgress =
    std::function<void(const std::string& file, std::int64_t done, std::int64_t total)>;

struct ImportOptions {
    bool allowDuplicates = false;
    ImportProgress progress;  // called as the file is read (about every 64 KiB); may be empty
};

std::int64_t importCsv(FileId table, const std::string& csvPath, const ImportOptions& options = {});

// One file of a folder import: the data file, the CSV file, the records added.
struct FolderImport {
    std::string file;  // "CUSTOMER"
    std::string path;
    std::int64_t added = 0;
};
// Imports every FILE.csv of `folder` (the data file's name in any case:
// customer.csv, CUSTOMER.CSV) with the rules of importCsv, in
// dependencyOrder(), all in one transaction: on any refused row, nothing of
// any file is added. Refused, as ImportError naming the file: a CSV file
// that names no data file or names an alias, two files for one data file, a
// folder without CSV files or one that cannot be read. Other files of the
// folder are left alone. Returns the files in the order imported.
std::vector<FolderImport> importCsvFolder(const std::string& folder,
                                          const ImportOptions& options = {});

// The header row of `table` alone: a template to fill in for import.
void writeCsvHeader(FileId table, std::ostream& out);

// Writes every record of `table` (main file or alias: the same records) in
// its primary key's order (FileDecl::primaryKey, then row id) in the import
// format. Returns the number of records written. Throws DataError when the
// stream fails.
std::int64_t exportCsv(FileId table, std::ostream& out);
// The same into a file, through the one writer of every output (whole or not
// at all; devices and FIFOs written through; see OutputFile); with
// `headerOnly`, the header row alone. Throws DataError naming the path on
// failure.
std::int64_t exportCsvFile(FileId table, const std::string& path, bool headerOnly = false);

}  // namespace sa::data
