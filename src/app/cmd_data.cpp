// `sa import`, `sa export`, `sa files` and `sa fields`: getting a company's
// data in and out as CSV, and what the data files hold.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/command.h"
#include "data/company.h"
#include "data/csv_io.h"
#include "data/schema.h"
#include "platform/core/progress_line.h"

namespace sa::app {
namespace {

// Only 1 takes the singular: 0 gives "0 records".
std::string records(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

// A data file by its name in any case. An unknown name is a bad argument (2).
int resolveTable(const std::string& name, data::FileId& id) {
    // A negative index means no match. The id is then left as it was, so callers must return the
    // status before they use it.
    int index = data::fileIndexAnyCase(name);
    if (index < 0) {
        std::fprintf(stderr, "No such data file: %s (`sa files` lists them)\n", name.c_str());
        return kExitBadArguments;
    }
    id = data::FileId{index};
    return kExitOk;
}

// An empty csv is what selects the folder form; source is then read as a path instead of a data
// file's name.
struct ImportCommand {
    std::string source;  // a data file's name, or a folder
    std::string csv;
    bool allowDuplicates = false;
};

// The data layer's options with a progress line on a terminal.
data::ImportOptions importOptions(bool allowDuplicates, ProgressLine& line) {
    data::ImportOptions options;
    options.allowDuplicates = allowDuplicates;
    // The callback holds the line by reference, so the line must outlive the import. Both callers
    // keep it as a local until the import has returned.
    options.progress = [&line](const std::string& file, std::int64_t done, std::int64_t total) {
        // The path is cut to its last part, so /tmp/in/CUSTOMER.csv shows as CUSTOMER.csv.
        // Progress counts bytes, not records.
        line.update(std::filesystem::path(file).filename().string(), done, total, "bytes");
    };
    return options;
}

// Null when stderr is redirected, so the progress line gets no stream to draw on and a log file is
// not filled with updates.
std::FILE* progressStream() {
    return isatty(STDERR_FILENO) != 0 ? stderr : nullptr;
}

int importFolder(const std::string& folder, bool allowDuplicates, const GlobalOptions& global) {
    // The import call below takes no database, so the company has to be open first. A DataError
    // from either call goes up to the handler in setupImport.
    data::openCompany(global.db, {.createIfMissing = true});
    std::int64_t total = 0;
    ProgressLine line(progressStream());
    const auto steps = data::importCsvFolder(folder, importOptions(allowDuplicates, line));
    // The progress line shares stderr with the report, so it is finished before the first report
    // line is written.
    line.finish();
    for (const auto& step : steps) {
        std::fprintf(stderr, "%s: %s imported from %s\n", step.file.c_str(),
                     records(step.added).c_str(), step.path.c_str());
        // Adds up the files' counts for the closing line: steps of 3 and 4 records end in
        // "Imported 7 records in all".
        total += step.added;
    }
    std::fprintf(stderr, "Imported %s in all from %s\n", records(total).c_str(), folder.c_str());
    return kExitOk;
}

int importFile(const ImportCommand& options, const GlobalOptions& global) {
    data::FileId table;
    // The name is resolved before the company is opened: opening may create the database, and a
    // mistyped name should not leave a new one behind.
    if (int status = resolveTable(options.source, table); status != kExitOk)
        return status;
    data::openCompany(global.db, {.createIfMissing = true});
    ProgressLine line(progressStream());
    std::int64_t added =
        data::importCsv(table, options.csv, importOptions(options.allowDuplicates, line));
    line.finish();
    // Prints the declared name, not the one typed, since the lookup ignores case.
    std::fprintf(stderr, "%s: %s imported from %s\n", data::decl(table).name.c_str(),
                 records(added).c_str(), options.csv.c_str());
    return kExitOk;
}

void setupImport(CLI::App& root, Invocation& invocation) {
    // Static, since the parser fills it and the stored run reads it after this function has
    // returned.
    static ImportCommand options;
    auto* cmd = root.add_subcommand(
        "import",
        "Add records from CSV: `import FILE data.csv` for one data file, `import DIR` for every "
        "FILE.csv of a folder in one go");
    cmd->add_option("FILE|DIR", options.source, "Data file (CUSTOMER, INHEAD, ...) or a folder")
        ->required();
    // Not marked required: leaving it out is how the user asks for a folder import.
    cmd->add_option("CSV", options.csv, "CSV file: a header row of field names");
    cmd->add_flag("--allow-duplicates", options.allowDuplicates,
                  "Import rows equal in every field to records already there");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] {
            const bool folder = options.csv.empty();
            // Checked before any company is opened, so a forgotten CSV argument creates no
            // database. `import CUSTOMER` alone stops here unless a folder of that name exists.
            if (folder && !std::filesystem::is_directory(options.source)) {
                std::fprintf(stderr,
                             "import: give a data file and its CSV file, or a folder: %s is not "
                             "a folder\n",
                             options.source.c_str());
                return kExitBadArguments;
            }
            try {
                return folder ? importFolder(options.source, options.allowDuplicates,
                                             invocation.global)
                              : importFile(options, invocation.global);
            } catch (const data::DataError& error) {
                // One handler serves both forms. An unknown data file does not come here:
                // resolveTable reports it and returns its status.
                std::fprintf(stderr, "Import refused, nothing was imported: %s\n", error.what());
                return kExitError;
            }
        };
    });
}

struct ExportOptions {
    std::string table;
    bool csv = true;
    bool headerOnly = false;
    std::string out;
};

void setupExport(CLI::App& root, Invocation& invocation) {
    static ExportOptions options;
    auto* cmd = root.add_subcommand("export", "Write a data file's records as CSV, in key order");
    cmd->add_option("FILE", options.table, "Data file (CUSTOMER, INHEAD, ...)")->required();
    cmd->add_flag("--csv", options.csv, "CSV (the only format, and the default)");
    cmd->add_flag("--template", options.headerOnly,
                  "Only the header row: a file to fill in for import");
    cmd->add_option("--out", options.out, "Write to this file instead of standard output");
    cmd->callback([&invocation] {
        invocation.run = [&invocation] {
            data::FileId table;
            // Resolved ahead of everything else because the header needs the table too, even when
            // no company is opened.
            if (int status = resolveTable(options.table, table); status != kExitOk)
                return status;
            try {
                // A template needs no company: it is the file's declaration.
                if (options.headerOnly && options.out.empty()) {
                    // Only a template for standard output ends here; one with --out goes on to
                    // exportCsvFile, which is told to write the header alone.
                    data::writeCsvHeader(table, std::cout);
                    return kExitOk;
                }
                // Unlike import, this does not ask for a missing database to be created: there
                // would be nothing to export.
                if (!options.headerOnly)
                    data::openCompany(invocation.global.db);
                // Templates without --out have returned already, so this branch always writes
                // records.
                if (options.out.empty())
                    data::exportCsv(table, std::cout);
                else
                    data::exportCsvFile(table, options.out, options.headerOnly);
                return kExitOk;
            } catch (const data::DataError& error) {
                std::fprintf(stderr, "Export failed: %s\n", error.what());
                return kExitError;
            }
        };
    });
}

const char* typeName(data::FieldType type) {
    // There is no default case, so a compiler can warn when a new field type lacks a name. The
    // return after the switch covers values outside the enumeration.
    switch (type) {
        case data::FieldType::String:
            return "text";
        case data::FieldType::Decimal:
            return "decimal";
        case data::FieldType::Long:
            return "number";
        case data::FieldType::Date:
            return "date";
        case data::FieldType::Byte:
            return "byte";
    }
    return "";
}

void setupFiles(CLI::App& root, Invocation& invocation) {
    auto* cmd = root.add_subcommand(
        "files", "List the data files, in the order a whole company is imported");
    cmd->callback([&invocation] {
        invocation.run = [] {
            std::printf("%-14s %-6s %6s  %s\n", "FILE", "PREFIX", "FIELDS", "NOTE");
            std::size_t unused = 0;
            // The order is a list of indexes into data::files(), so each one is looked up there
            // for its declaration.
            for (int index : data::dependencyOrder()) {
                const auto& d = data::files()[static_cast<std::size_t>(index)];
                // Files without fields are left out of the table but counted for the closing line,
                // so the reader knows the list is not the whole suite.
                if (d.fields.empty()) {
                    ++unused;
                    continue;
                }
                std::printf("%-14s %-6s %6zu\n", d.name.c_str(), d.prefix.c_str(), d.fields.size());
            }
            // A separate pass puts the aliases after the import order, each with the table it is a
            // view of.
            for (const auto& d : data::files()) {
                if (d.alias)
                    std::printf("%-14s %-6s %6zu  a second view of %s, not imported\n",
                                d.name.c_str(), d.prefix.c_str(), d.fields.size(), d.table.c_str());
            }
            std::printf("(%zu more files of the suite hold no field SA reads)\n", unused);
            return kExitOk;
        };
    });
}

void setupFields(CLI::App& root, Invocation& invocation) {
    // Static, so the inner callback can use it without a capture after this function has returned.
    static std::string table;
    auto* cmd = root.add_subcommand("fields", "List a data file's fields and keys");
    cmd->add_option("FILE", table, "Data file (CUSTOMER, INHEAD, ...)")->required();
    cmd->callback([&invocation] {
        invocation.run = [] {
            data::FileId id;
            if (int status = resolveTable(table, id); status != kExitOk)
                return status;
            const auto& d = data::decl(id);
            std::printf("%-16s %-8s %5s %6s\n", "FIELD", "TYPE", "SIZE", "PLACES");
            for (const auto& field : d.fields) {
                // Size means length for text and digits for a decimal. The other types get 0,
                // which prints as a blank column.
                int size = field.type == data::FieldType::String    ? field.length
                           : field.type == data::FieldType::Decimal ? field.spec.digits
                                                                    : 0;
                int places = field.type == data::FieldType::Decimal ? field.spec.places : 0;
                // Places are blank by type, not by value: a decimal of 9 digits and 0 places
                // prints 9 and 0, a date prints two blanks. The temporary strings live until the
                // call ends, so their c_str pointers hold.
                std::printf(
                    "%-16s %-8s %5s %6s\n", field.name.c_str(), typeName(field.type),
                    size ? std::to_string(size).c_str() : "",
                    field.type == data::FieldType::Decimal ? std::to_string(places).c_str() : "");
            }
            // A key stores positions in d.fields, not names. The names are joined in key order,
            // with a comma before each but the first, as in (A, B).
            for (std::size_t k = 0; k < d.keys.size(); ++k) {
                std::string parts;
                for (int f : d.keys[k].fields)
                    parts +=
                        (parts.empty() ? "" : ", ") + d.fields[static_cast<std::size_t>(f)].name;
                std::printf("key %s (%s)%s\n", d.keyName(static_cast<int>(k)).c_str(),
                            parts.c_str(), d.keys[k].unique ? " unique" : "");
            }
            return kExitOk;
        };
    });
}

}  // namespace

SA_COMMAND(300, setupImport);
SA_COMMAND(310, setupExport);
SA_COMMAND(320, setupFiles);
SA_COMMAND(330, setupFields);

}  // namespace sa::app
