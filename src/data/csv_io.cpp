// CSV import (libcsv) in one transaction, and export in primary key order.
#include "data/csv_io.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "data/company.h"
#include "data/store.h"
#include "platform/core/output_file.h"
#include "platform/core/utf8.h"

namespace sa::data {

ImportError::ImportError(std::string file, long line, std::string field, const std::string& what)
    : DataError(file + (line > 0 ? ", line " + std::to_string(line) : std::string()) +
                (field.empty() ? std::string() : ", field " + field) + ": " + what),
      file_(std::move(file)),
      line_(line),
      field_(std::move(field)) {}

namespace {

// libcsv trims blanks around unquoted values by default. Answering no for every byte keeps them,
// as strings are imported as they stand.
int noSpace(unsigned char) {
    return 0;
}

// State shared by the libcsv callbacks of one file. field() gathers values until endRow() takes
// them: the first row fills `columns`, each later one is converted into `record`, checked and
// inserted. The first error stops all further work, and importRows throws it.
struct Importer {
    std::string path;
    const FileDecl& d;
    Buffer record;
    long line = 0;       // physical line being fed
    long rowLine = 0;    // line the current record started on
    bool header = true;  // the first record is the header row
    // Field index for each CSV column, in the order of the header. With CUSNO as field 0 and NAME
    // as field 1, a header NAME,CUSNO gives {1, 0}.
    std::vector<int> columns;
    // Values of the row being read. Being empty is how field() recognises the start of a row, so
    // endRow() must clear it before the next one.
    std::vector<std::string> values;
    std::int64_t added = 0;
    // An error inside a libcsv callback: kept, then thrown after it returns.
    std::unique_ptr<ImportError> error;

    // Rows equal in every field to a record that was there before this
    // import: a file imported twice. Rows added by this import have row ids
    // from `firstNew` on.
    bool refuseDuplicates = true;
    // A second buffer, so that looking through existing records does not disturb the row waiting
    // in `record`.
    Buffer probe;
    // The highest value until the first insert, so that until then every record found counts as an
    // old one.
    std::int64_t firstNew = INT64_MAX;

    // `d` must stay declared before `refuseDuplicates`, whose initialiser reads it: members are
    // initialised in order of declaration.
    Importer(std::string p, FileId table, bool allowDuplicates)
        : path(std::move(p)),
          d(decl(table)),
          record(table),
          // A unique primary key refuses such a row by itself.
          refuseDuplicates(!allowDuplicates && d.primaryKey() >= 0 &&
                           !d.keys[static_cast<std::size_t>(d.primaryKey())].unique),
          probe(table) {
        // An empty file has nothing to double: no probing at all.
        if (refuseDuplicates)
            refuseDuplicates = probe.next() == Result::Ok;
    }

    static bool same(const Buffer::Slot& a, const Buffer::Slot& b) {
        return a.number == b.number && a.text == b.text;
    }

    // The records sharing the row's primary key values are all read; one
    // that was there before and equals it in every field is a duplicate.
    bool alreadyThere() {
        // Call only while refuseDuplicates is set: that guarantees a primary key, so the index is
        // not negative when cast below.
        const int primary = d.primaryKey();
        probe.slots() = record.slots();
        probe.position(KeyId{record.id(), primary});
        const auto& keyFields = d.keys[static_cast<std::size_t>(primary)].fields;
        while (probe.next() == Result::Ok) {
            // Records are read in key order, so the first with another key value ends the run and
            // no later one can match.
            for (int f : keyFields) {
                if (!same(probe.slots()[static_cast<std::size_t>(f)],
                          record.slots()[static_cast<std::size_t>(f)]))
                    return false;
            }
            // With firstNew at 501, an equal record 503 came from this file and is passed over,
            // while record 120 would be a duplicate.
            if (probe.rowId() >= firstNew)
                continue;
            bool equal = true;
            for (std::size_t f = 0; equal && f < record.slots().size(); ++f)
                equal = same(probe.slots()[f], record.slots()[f]);
            if (equal)
                return true;
        }
        return false;
    }

    // Keeps the first error only; a later one would often be a mere consequence of it.
    void fail(long at, std::string field, const std::string& why) {
        if (!error)
            error = std::make_unique<ImportError>(path, at, std::move(field), why);
    }

    // The line is noted when the first value arrives, so a later value that spans several lines
    // does not move it. The size is used as given, so a NUL inside a value survives to be refused
    // by textFault.
    void field(const char* data, std::size_t size) {
        if (values.empty())
            rowLine = line;
        values.emplace_back(data ? data : "", size);
    }

    void endRow() {
        // One chunk can end several rows, since libcsv also takes a lone carriage return as a row
        // end. Rows after a refused one are dropped here.
        if (error) {
            values.clear();
            return;
        }
        if (header) {
            header = false;
            for (std::size_t i = 0; i < values.size(); ++i) {
                std::string name = values[i];
                // A UTF-8 byte order mark would otherwise become part of the first field name and
                // make it unknown.
                if (i == 0 && name.rfind("\xEF\xBB\xBF", 0) == 0)
                    name.erase(0, 3);
                int index = d.fieldIndex(name);
                if (index < 0)
                    return fail(rowLine,
                                textFault(name) || name.size() > 60 ? quotedValue(name) : name,
                                "no such field in " + d.name);
                // Two columns for one field would let the later value silently replace the
                // earlier.
                for (int seen : columns) {
                    if (seen == index)
                        return fail(rowLine, d.fieldName(index), "column repeated");
                }
                columns.push_back(index);
            }
            values.clear();
            return;
        }
        // The loop below uses one index for both vectors, so their sizes must agree first.
        if (values.size() != columns.size()) {
            fail(rowLine, {},
                 std::to_string(values.size()) + " values where the header names " +
                     std::to_string(columns.size()));
            values.clear();
            return;
        }
        // Resets the fields that have no column to their initial values; without it they would
        // keep those of the row before.
        record.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& value = values[i];
            std::string name = d.fieldName(columns[i]);
            // Any field: a number's text with a NUL in it would be quoted raw.
            if (auto fault = textFault(value)) {
                // `value` refers into `values`, so the message must be complete before the clear.
                // The same holds in the handler below.
                std::string why = *fault + ": " + quotedValue(value);
                values.clear();
                return fail(rowLine, name, why);
            }
            try {
                record.fromText(columns[i], value);
            } catch (const FieldValueError& e) {
                std::string why = e.what();
                // ImportError adds the field name itself; left in place, it would appear twice in
                // the message.
                if (why.rfind(name + ": ", 0) == 0)
                    why.erase(0, name.size() + 2);
                // The value as quoted by the field, cut to what a message shows.
                std::string whole = "\"" + value + "\"";
                if (auto at = why.rfind(whole); at != std::string::npos)
                    why.replace(at, whole.size(), quotedValue(value));
                values.clear();
                return fail(rowLine, name, why);
            }
        }
        values.clear();
        // Must come before the insert, and compares converted slots, not the CSV text.
        if (refuseDuplicates && alreadyThere())
            return fail(rowLine, {},
                        "every field equals a record already in " + d.name +
                            " (the file was imported before?); nothing was imported. "
                            "--allow-duplicates imports such rows anyway");
        Result r = record.insert();
        if (r == Result::Ok) {
            // The first row inserted sets the border between old records and those of this import.
            if (added++ == 0)
                firstNew = record.rowId();
            return;
        }
        std::string field;
        // The refusal arrives as text, so the field is found by looking for a unique key's name in
        // it, and the key's first field is reported. When no name matches, the field stays empty.
        for (std::size_t k = 0; k < d.keys.size(); ++k) {
            if (d.keys[k].unique &&
                record.lastError().find(d.keyName(static_cast<int>(k))) != std::string::npos)
                field = d.fieldName(d.keys[k].fields.front());
        }
        fail(rowLine, field, record.lastError());
    }
};

void onField(void* data, std::size_t size, void* self) {
    static_cast<Importer*>(self)->field(static_cast<const char*>(data), size);
}
void onRow(int, void* self) {
    static_cast<Importer*>(self)->endRow();
}

// Quotes only where needed: a "b" becomes "a ""b""". Blanks at either end are quoted because many
// readers, libcsv by default among them, trim them otherwise.
std::string csvQuoted(const std::string& value) {
    bool needs = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    for (char c : value)
        needs = needs || c == ',' || c == '"' || c == '\n' || c == '\r';
    if (!needs)
        return value;
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += c;
    }
    return out + "\"";
}

}  // namespace

namespace {

// One file's rows into `table`, inside the caller's transaction. Throws
// ImportError at the first refused row; the caller rolls back.
std::int64_t importRows(FileId table, const std::string& csvPath, const ImportOptions& options) {
    const FileDecl& d = decl(table);
    if (d.alias)
        throw DataError(d.name + " is a second view of " + d.table + ": import into " + d.table);
    std::ifstream in(csvPath, std::ios::binary);
    if (!in)
        throw ImportError(csvPath, 0, {}, "cannot read the file");

    Importer importer(csvPath, table, options.allowDuplicates);
    // An unknown size is no reason to refuse the file; it only leaves progress without a total.
    std::error_code sizeUnknown;
    const auto size = std::filesystem::file_size(csvPath, sizeUnknown);
    const std::int64_t total = sizeUnknown ? 0 : static_cast<std::int64_t>(size);
    std::int64_t done = 0, shown = 0;
    csv_parser parser;
    // CSV_STRICT_FINI is what makes csv_fini below report a quoted value still open at the end of
    // the file.
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL);
    csv_set_space_func(&parser, noSpace);
    // Frees the parser on every way out, including exceptions from the progress callback.
    struct Free {
        csv_parser* p;
        ~Free() { csv_free(p); }
    } freeParser{&parser};

    std::string text;
    // Feeding line by line keeps `line` equal to the physical line, also inside quoted values.
    // getline drops the line end, which must be put back or rows would run together.
    while (!importer.error && std::getline(in, text)) {
        ++importer.line;
        text += '\n';
        done += static_cast<std::int64_t>(text.size());
        if (options.progress && done - shown >= 65536) {
            options.progress(csvPath, done, total);
            shown = done;
        }
        if (csv_parse(&parser, text.data(), text.size(), onField, onRow, &importer) != text.size())
            importer.fail(importer.line, {},
                          std::string("not valid CSV: ") + csv_strerror(csv_error(&parser)));
    }
    // getline stops the same way at the end of the file and on a read error; only bad() tells them
    // apart, and half a file must not pass as a whole one.
    if (!importer.error && in.bad())
        importer.fail(0, {}, "cannot read the file");
    if (!importer.error && csv_fini(&parser, onField, onRow, &importer) != 0)
        importer.fail(importer.line, {}, "not valid CSV: a quoted value is not closed");
    // Still waiting for the header means no row ever ended: the file has no bytes, or only blank
    // lines, which libcsv skips.
    if (!importer.error && importer.header)
        importer.fail(0, {}, "the file is empty (no header row of field names)");
    if (importer.error)
        throw *importer.error;
    // The last report shows done equal to total, even when the size was unknown or a line end was
    // added to the last line.
    if (options.progress)
        options.progress(csvPath, total > 0 ? total : done, total > 0 ? total : done);
    return importer.added;
}

// Runs `body` in one transaction: committed when it returns, rolled back
// when it throws. `where` names what is refused when the company is locked.
template <typename Body>
auto inOneTransaction(const std::string& where, Body body) {
    if (startTransaction() != Result::Ok)
        throw ImportError(where, 0, {}, "the company is locked by another user");
    try {
        auto result = body();
        commitTransaction();
        return result;
    } catch (...) {
        // The exception may also come from the commit, with no transaction left open; a rollback
        // is then skipped and the original error goes on.
        if (transactionDepth() > 0)
            rollbackTransaction();
        throw;
    }
}

// Every line of the export, header first, each ending in '\n'; with
// `headerOnly`, the header alone.
template <class Sink>
std::int64_t exportLines(FileId table, Sink&& sink, bool headerOnly = false) {
    const FileDecl& d = decl(table);
    std::string line;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        line += (i ? "," : "") + d.fields[i].name;
    sink(line + '\n');
    if (headerOnly)
        return 0;
    // A fresh buffer starts at the first record in primary key order, so next() alone walks the
    // whole file.
    Buffer record(table);
    std::int64_t written = 0;
    while (record.next() == Result::Ok) {
        line.clear();
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            if (i)
                line += ',';
            line += csvQuoted(record.toText(static_cast<int>(i)));
        }
        line += '\n';
        sink(line);
        ++written;
    }
    return written;
}

}  // namespace

std::int64_t importCsv(FileId table, const std::string& csvPath, const ImportOptions& options) {
    return inOneTransaction(csvPath, [&] { return importRows(table, csvPath, options); });
}

std::vector<FolderImport> importCsvFolder(const std::string& folder, const ImportOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw ImportError(folder, 0, {}, "not a folder");
    // Every CSV file must name a data file: a stray one is more likely a
    // misspelt file than one to leave out unannounced.
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path& path = entry.path();
        std::string extension = path.extension().string();
        // The unsigned char parameter matters: tolower is undefined for negative values, which
        // bytes of a non-ASCII name can be.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != ".csv")
            continue;
        int index = fileIndexAnyCase(path.stem().string());
        if (index < 0)
            throw ImportError(
                path.string(), 0, {},
                "no data file is named " + path.stem().string() + " (`sa files` lists them)");
        const FileDecl& d = files()[static_cast<std::size_t>(index)];
        if (d.alias)
            throw ImportError(
                path.string(), 0, {},
                d.name + " is a second view of " + d.table + ": name the file " + d.table + ".csv");
        // On a case-sensitive file system customer.csv and CUSTOMER.CSV can stand side by side and
        // give the same index.
        for (const auto& [seen, seenPath] : found) {
            if (seen == index)
                throw ImportError(path.string(), 0, {},
                                  "a second file for " + d.name + " beside " + seenPath);
        }
        found.emplace_back(index, path.string());
    }
    // A folder that cannot be opened gives no entries, so this test must precede the one for an
    // empty folder to name the real cause.
    if (ec)
        throw ImportError(folder, 0, {}, "cannot read the folder: " + ec.message());
    if (found.empty())
        throw ImportError(folder, 0, {}, "no CSV files (FILE.csv, one per data file)");

    std::vector<FolderImport> plan;
    // Directory entries come in no fixed order, so the plan follows dependencyOrder() instead.
    for (int index : dependencyOrder()) {
        for (const auto& [file, path] : found) {
            if (file == index)
                plan.push_back({files()[static_cast<std::size_t>(index)].name, path, 0});
        }
    }
    // Calls importRows, not importCsv, so that a refusal in the third file also undoes the first
    // two.
    return inOneTransaction(folder, [&] {
        for (FolderImport& step : plan)
            step.added = importRows(FileId{fileIndex(step.file)}, step.path, options);
        return plan;
    });
}

void writeCsvHeader(FileId table, std::ostream& out) {
    exportLines(
        table, [&](const std::string& line) { out << line; }, true);
}

std::int64_t exportCsv(FileId table, std::ostream& out) {
    std::int64_t written = exportLines(table, [&](const std::string& line) { out << line; });
    // Flushed before the test, so that a write failing only when the buffer empties is still
    // noticed.
    out.flush();
    if (!out)
        throw DataError("Cannot write the export of " + decl(table).name);
    return written;
}

std::int64_t exportCsvFile(FileId table, const std::string& path, bool headerOnly) {
    try {
        OutputFile file(path);
        std::int64_t written = exportLines(
            table, [&](const std::string& line) { file.write(line); }, headerOnly);
        // Reached only after the last line; an exception before it leaves the output uncommitted.
        file.commit();
        return written;
    } catch (const OutputError& error) {
        throw DataError(error.what());
    }
}

}  // namespace sa::data
