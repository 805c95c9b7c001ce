// What every store shares: names in SQL, the statement cache, savepoints,
// slots to parameters and back, the schema's DDL.
#include "data/store.h"

#include <algorithm>

namespace sa::data::detail {

namespace {

// `text` between `quote`s, a quote inside doubled.
std::string quoted(std::string_view text, char quote) {
    // With a single quote as `quote`, a'b comes out as 'a''b'.
    std::string out(1, quote);
    for (char c : text) {
        out += c;
        if (c == quote)
            out += c;
    }
    return out + quote;
}

}  // namespace

// Key names need this: the colon in "ANS:ANALYSIS_KEY" is not legal in a bare SQL name.
std::string quoteId(std::string_view identifier) {
    return quoted(identifier, '"');
}

std::string quoteLiteral(std::string_view text) {
    return quoted(text, '\'');
}

// An alias gives the id of its main file, any other file its own. The list is built once, on first
// use; a file id of -1 becomes a huge index and at() throws.
int tableOf(int file) {
    static const std::vector<int> tables = [] {
        std::vector<int> t;
        for (const FileDecl& f : files())
            t.push_back(fileIndex(f.table));
        return t;
    }();
    return tables.at(static_cast<std::size_t>(file));
}

// Columns come in declaration order, so a column's position is its field index; ROW_ID is left out
// and `alias` goes in unquoted.
std::string columnList(const FileDecl& file, std::string_view alias) {
    std::string out;
    for (const FieldDecl& field : file.fields) {
        if (!out.empty())
            out += ",";
        if (!alias.empty()) {
            out += alias;
            out += ".";
        }
        out += quoteId(field.name);
    }
    return out;
}

// The table statement is always element 0 and the indexes follow in key order: ensureSchema relies
// on this when it runs only the elements from 1 on for a table that exists.
std::vector<std::string> tableDdl(const FileDecl& file, std::string_view rowIdType,
                                  const std::function<std::string(const FieldDecl&)>& columnType,
                                  bool rowIdInKeys) {
    std::vector<std::string> sql;
    std::string table = "CREATE TABLE IF NOT EXISTS " + quoteId(file.table) + " (\"ROW_ID\" " +
                        std::string(rowIdType);
    for (const FieldDecl& field : file.fields)
        table += ", " + quoteId(field.name) + " " + columnType(field);
    sql.push_back(table + ")");
    // A unique key gets no ROW_ID column: no two rows tie on it, and a row id in the index would
    // make every entry distinct and so defeat the uniqueness.
    for (std::size_t k = 0; k < file.keys.size(); ++k) {
        const KeyDecl& key = file.keys[k];
        std::string index = std::string("CREATE ") + (key.unique ? "UNIQUE " : "") +
                            "INDEX IF NOT EXISTS " + quoteId(file.keyName(static_cast<int>(k))) +
                            " ON " + quoteId(file.table) + " (";
        const char* direction = key.descending ? " DESC" : "";
        for (std::size_t c = 0; c < key.fields.size(); ++c) {
            if (c > 0)
                index += ", ";
            index += quoteId(file.fields[static_cast<std::size_t>(key.fields[c])].name) + direction;
        }
        // A descending key walks its row ids descending too; where an index
        // does not end in the row id by itself, it is its last column, so
        // that a key-order read is one walk of the index.
        if (!key.unique && (key.descending || rowIdInKeys))
            index += key.descending ? ", \"ROW_ID\" DESC" : ", \"ROW_ID\"";
        sql.push_back(index + ")");
    }
    return sql;
}

// One cache row and one version counter per declared file, aliases included, so file ids index
// both directly.
Store::Store(std::uint64_t generation)
    : generation_(generation), cache_(files().size()), versions_(files().size(), 0) {}

Store::~Store() = default;

// `sql` is called only when the slot is still empty, so an id must stand for the same SQL text for
// a file as long as the statement is cached. If preparing throws, the slot stays empty and the
// next call tries again.
Statement& Store::statement(int file, int id, const std::function<std::string()>& sql) {
    auto& row = cache_[static_cast<std::size_t>(file)];
    if (static_cast<std::size_t>(id) >= row.size())
        row.resize(static_cast<std::size_t>(id) + 1);
    auto& stmt = row[static_cast<std::size_t>(id)];
    if (!stmt)
        stmt = prepareKept(sql());
    return *stmt;
}

void Store::savepoint(int level) {
    exec("SAVEPOINT sa_" + std::to_string(level), "Cannot start a transaction");
}

void Store::release(int level) {
    exec("RELEASE SAVEPOINT sa_" + std::to_string(level), "Cannot commit a savepoint");
}

// ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE is needed to close it.
// At level 2 this undoes sa_2 and keeps what was done under sa_1 before it.
void Store::rollbackTo(int level) {
    std::string name = "sa_" + std::to_string(level);
    // What was sent since the savepoint is undone with it.
    discard();
    exec("ROLLBACK TO SAVEPOINT " + name, "Cannot roll back a savepoint");
    exec("RELEASE SAVEPOINT " + name, "Cannot roll back a savepoint");
}

void Store::touchAll() {
    for (auto& v : versions_)
        ++v;
}

// Only a Decimal outside the key is added up; a Decimal that is part of the key identifies the
// record. `key` must be a real index: the -1 of a file without keys would read out of bounds.
bool mergeAdds(const FileDecl& file, int key, std::size_t field) {
    const auto& fields = file.keys[static_cast<std::size_t>(key)].fields;
    return file.fields[field].type == FieldType::Decimal &&
           std::find(fields.begin(), fields.end(), static_cast<int>(field)) == fields.end();
}

// Text is passed as a view, which the SQLite store binds without copying: the slot must stay
// unchanged until the statement has been stepped.
void bindSlot(Statement& stmt, int param, const FieldDecl& field, const Buffer::Slot& slot) {
    switch (field.type) {
        case FieldType::String:
            stmt.bindText(param, slot.text);
            return;
        case FieldType::Decimal:
            stmt.bindDecimal(param, slot.number, field.spec.places);
            return;
        case FieldType::Long:
        case FieldType::Date:
        case FieldType::Byte:
            stmt.bindInt(param, slot.number);
            return;
    }
}

void readSlot(Statement& stmt, int column, const FieldDecl& field, Buffer::Slot& slot) {
    switch (field.type) {
        case FieldType::String:
            // Copied, because SQLite's text is valid only until the next step or reset.
            slot.text.assign(stmt.textAt(column));
            return;
        case FieldType::Decimal:
            slot.number = stmt.decimalAt(column, field.spec.places);
            return;
        case FieldType::Long:
        case FieldType::Date:
        case FieldType::Byte:
            slot.number = stmt.intAt(column);
            return;
    }
}

const Backend& backendFor(const std::string& name) {
    // A case-sensitive test of how the name starts; everything else is taken as a file path, so
    // "service=x" goes to PostgreSQL but "./service=x" to SQLite.
    for (std::string_view scheme : {"postgresql://", "postgres://", "service="}) {
        if (name.rfind(scheme, 0) == 0)
            return postgresBackend();
    }
    return sqliteBackend();
}

}  // namespace sa::data::detail
