// `sa import TABLE FILE.csv` and `sa export TABLE [--csv] [--out FILE]`.
#include <cstdio>
#include <iostream>

#include "app/command.h"
#include "data/company.h"
#include "data/csv_io.h"

namespace sa::app {
namespace {

// An unknown table is a bad argument (2); a refused file or company an error (1).
int resolveTable(const std::string& name, data::FileId& id) {
    int index = data::fileIndex(name);
    if (index < 0 || data::files()[static_cast<std::size_t>(index)].name != name) {
        std::fprintf(stderr, "No such data file: %s\n", name.c_str());
        return kExitBadArguments;
    }
    id = data::FileId{index};
    return kExitOk;
}

struct ImportOptions {
    std::string table;
    std::string csv;
    bool allowDuplicates = false;
};

void setupImport(CLI::App& root, Invocation& invocation) {
    static ImportOptions options;
    auto* cmd = root.add_subcommand("import", "Add the records of a CSV file to a data file");
    cmd->add_option("TABLE", options.table, "Data file (CUSTOMER, INHEAD, ...)")->required();
    cmd->add_option("FILE", options.csv, "CSV file: a header row of field names")->required();
    cmd->add_flag("--allow-duplicates", options.allowDuplicates,
                  "Import rows equal in every field to records already there");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] {
            data::FileId table;
            if (int status = resolveTable(options.table, table); status != kExitOk)
                return status;
            try {
                data::openCompany(invocation.global.db, {.createIfMissing = true});
                std::int64_t added = data::importCsv(table, options.csv, options.allowDuplicates);
                std::fprintf(stderr, "%s: %lld records imported from %s\n", options.table.c_str(),
                             static_cast<long long>(added), options.csv.c_str());
                return kExitOk;
            } catch (const data::DataError& error) {
                std::fprintf(stderr, "Import refused: %s\n", error.what());
                return kExitError;
            }
        };
    });
}

struct ExportOptions {
    std::string table;
    bool csv = true;
    std::string out;
};

void setupExport(CLI::App& root, Invocation& invocation) {
    static ExportOptions options;
    auto* cmd = root.add_subcommand("export", "Write a data file's records as CSV, in key order");
    cmd->add_option("TABLE", options.table, "Data file (CUSTOMER, INHEAD, ...)")->required();
    cmd->add_flag("--csv", options.csv, "CSV (the only format, and the default)");
    cmd->add_option("--out", options.out, "Write to this file instead of standard output");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] {
            data::FileId table;
            if (int status = resolveTable(options.table, table); status != kExitOk)
                return status;
            try {
                data::openCompany(invocation.global.db);
                if (options.out.empty())
                    data::exportCsv(table, std::cout);
                else
                    data::exportCsvFile(table, options.out);
                return kExitOk;
            } catch (const data::DataError& error) {
                std::fprintf(stderr, "Export failed: %s\n", error.what());
                return kExitError;
            }
        };
    });
}

}  // namespace

SA_COMMAND(300, setupImport);
SA_COMMAND(310, setupExport);

}  // namespace sa::app
