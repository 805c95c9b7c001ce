// The CSV import into a real company: the first byte picks the file, the
// rest is the CSV. A refused file adds nothing; an accepted one adds what it
// says, each text clean. Every input is rolled back, so the company stays
// as small as it began.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/company.h"
#include "data/csv_io.h"
#include "harnesses.h"
#include "platform/core/utf8.h"

namespace sa::fuzz {
namespace {

struct Company {
    std::string folder;
    std::string csv;
    Company() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sa-fuzz-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        csv = folder + "/input.csv";
        data::openCompany(folder + "/company.db", {.createIfMissing = true});
    }
    // The thread's connection has gone with the thread's exit by now.
    ~Company() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

}  // namespace

int csvImport(const std::uint8_t* data, std::size_t size) {
    static Company company;
    static const char* const kTables[] = {"CUSTOMER", "INLINE", "PRODUCT", "INHEAD", "CONTROL"};
    if (size == 0)
        return 0;
    data::FileId table = data::file(kTables[data[0] % 5]);
    {
        std::FILE* f = std::fopen(company.csv.c_str(), "wb");
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    std::int64_t before = data::countRecords(table);
    data::startTransaction();
    try {
        std::int64_t added = data::importCsv(table, company.csv);
        check(data::countRecords(table) == before + added, "the count of records added");
        data::Buffer record(table);
        const data::FileDecl& d = record.decl();
        while (record.next() == data::Result::Ok) {
            for (std::size_t f = 0; f < d.fields.size(); ++f) {
                if (d.fields[f].type == data::FieldType::String)
                    check(!textFault(record.toText(static_cast<int>(f))), "a clean text");
            }
        }
    } catch (const data::ImportError& error) {
        check(data::countRecords(table) == before, "a refused file adds nothing");
        check(!textFault(error.what()), "a clean message");
    }
    data::rollbackTransaction();
    check(data::countRecords(table) == before, "the rollback undoes the import");
    return 0;
}

}  // namespace sa::fuzz

SA_FUZZ_ENTRY(csvImport)
