// Company copy between stores, table by table in row id order, in pages so
// that memory stays flat on the largest files.
#include "data/copy.h"

#include <limits>

#include "data/store.h"

namespace sa::data {
namespace {

// Row limit of one SELECT in copyTable. A page that comes back shorter than this is taken as the
// last one.
constexpr std::int64_t kPage = 5000;

std::int64_t count(detail::Store& store, const FileDecl& file) {
    auto stmt = store.prepare("SELECT count(*) FROM " + detail::quoteId(file.table));
    if (stmt->step() != detail::Step::Row)
        store.fail("Cannot count the records of " + file.name);
    return stmt->intAt(0);
}

// Pages by key, not by offset: each SELECT resumes after the last row id copied. 12000 rows take
// pages of 5000, 5000 and 2000; exactly 10000 rows take a third, empty page before the loop ends.
std::int64_t copyTable(detail::Store& source, detail::Store& target, const FileDecl& file) {
    std::string columns = detail::columnList(file);
    // One parameter for the row id and one per field, matching the column list: three fields give
    // ?,?,?,?.
    std::string params = "?";
    for (std::size_t i = 0; i < file.fields.size(); ++i)
        params += ",?";
    auto read = source.prepare("SELECT \"ROW_ID\"" + (columns.empty() ? "" : "," + columns) +
                               " FROM " + detail::quoteId(file.table) +
                               " WHERE \"ROW_ID\" > ? ORDER BY \"ROW_ID\" LIMIT ?");
    auto write =
        target.prepareKept("INSERT INTO " + detail::quoteId(file.table) + " (\"ROW_ID\"" +
                           (columns.empty() ? "" : "," + columns) + ") VALUES (" + params + ")");
    std::vector<Buffer::Slot> slots(file.fields.size());
    // Starting from the lowest integer lets zero and negative row ids pass the strict comparison
    // too.
    std::int64_t copied = 0, after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        read->bindInt(1, after);
        read->bindInt(2, kPage);
        std::int64_t inPage = 0;
        detail::Step step;
        while ((step = read->step()) == detail::Step::Row) {
            after = read->intAt(0);
            write->bindInt(1, after);
            for (std::size_t i = 0; i < file.fields.size(); ++i) {
                // Result columns count from 0 and parameters from 1, and the row id comes first in
                // both, so field 0 is read from column 1 and bound to parameter 2.
                detail::readSlot(*read, static_cast<int>(i) + 1, file.fields[i], slots[i]);
                detail::bindSlot(*write, static_cast<int>(i) + 2, file.fields[i], slots[i]);
            }
            detail::Step written = write->step();
            write->reset();
            if (written != detail::Step::Done)
                target.fail("Cannot copy a record of " + file.name);
            ++inPage;
        }
        // The statement is reused for the next page, so it must be reset before its parameters are
        // bound again.
        read->reset();
        if (step != detail::Step::Done)
            source.fail("Cannot read " + file.name);
        copied += inPage;
        if (inPage < kPage)
            break;
    }
    target.rowIdsWritten(file);
    return copied;
}

}  // namespace

std::vector<CopiedFile> copyCompany(const std::string& from, const std::string& to, bool replace,
                                    const CompanyOptions& options) {
    const detail::Backend& fromBackend = detail::backendFor(from);
    const detail::Backend& toBackend = detail::backendFor(to);
    if (&fromBackend == &toBackend && from == to)
        throw DataError("A company cannot be copied onto itself: " + fromBackend.display(from));
    CompanyOptions sourceOptions = options;
    // A missing source must be an error, not a new empty company that would then copy as nothing.
    sourceOptions.createIfMissing = false;
    fromBackend.setUp(from, sourceOptions);
    CompanyOptions targetOptions = options;
    targetOptions.createIfMissing = true;
    toBackend.setUp(to, targetOptions);
    auto source = fromBackend.connect(from, sourceOptions, 0);
    auto target = toBackend.connect(to, targetOptions, 0);

    std::vector<const FileDecl*> tables;
    // An alias shares the table of a main file; copying it as well would insert the same row ids
    // twice.
    for (const FileDecl& file : files()) {
        if (!file.alias)
            tables.push_back(&file);
    }
    if (target->begin(options.busyTimeout) != Result::Ok)
        throw DataError("The company " + target->where() + " stayed locked by another program");
    std::vector<CopiedFile> copied;
    try {
        // All tables are checked and emptied before the first is copied, so a refusal comes before
        // the long work. The deletes belong to the target's transaction and are undone by the
        // rollback below.
        for (const FileDecl* file : tables) {
            std::int64_t held = count(*target, *file);
            if (held == 0)
                continue;
            if (!replace)
                throw DataError("The company " + target->where() + " already holds records (" +
                                file->name + ": " + std::to_string(held) +
                                "); give --replace to overwrite them");
            target->exec("DELETE FROM " + detail::quoteId(file->table),
                         "Cannot empty " + file->name);
        }
        source->beginRead();
        for (const FileDecl* file : tables)
            copied.push_back({file->name, copyTable(*source, *target, *file)});
        // The source was only read, so ending its transaction by rollback loses nothing.
        source->rollback();
        target->commit();
    } catch (...) {
        target->rollback();
        throw;
    }
    return copied;
}

}  // namespace sa::data
