#pragma once
// A whole company from one store to another (SQLite to PostgreSQL and
// back): every record of every file, with its row id, so that key orders
// and reports come out the same.
#include <cstdint>
#include <string>
#include <vector>

#include "data/company.h"

namespace sa::data {

struct CopiedFile {
    std::string file;  // "ANALYSIS"
    std::int64_t records = 0;
};

// Reads `from` in one snapshot and writes `to` in one transaction: on any
// failure nothing of `to` changes. `to` is made when missing. A target that
// already holds records is refused (DataError naming the company and a
// file that holds some) unless `replace`, which empties it first, in the
// same transaction. Uses connections of its own, not the process's company.
// Throws CompanyError when either cannot be opened, DataError otherwise.
std::vector<CopiedFile> copyCompany(const std::string& from, const std::string& to, bool replace,
                                    const CompanyOptions& options = {});

}  // namespace sa::data
