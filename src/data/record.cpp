// Record buffers and their operations on the store: keyed reads as keyset
// pages, fetch, insert, update, delete.
#include "data/record.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include "data/company.h"
#include "data/store.h"

namespace sa::data {

using detail::connection;
using detail::quoteId;

namespace {

constexpr std::size_t kFirstPage = 8;
constexpr std::size_t kLargestPage = 512;
constexpr std::int64_t kMinRow = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxRow = std::numeric_limits<std::int64_t>::max();

const std::vector<Buffer::Slot>& initialSlots(int file) {
    static const std::vector<std::vector<Buffer::Slot>> all = [] {
        std::vector<std::vector<Buffer::Slot>> out;
        for (const FileDecl& f : files()) {
            std::vector<Buffer::Slot> slots(f.fields.size());
            for (std::size_t i = 0; i < f.fields.size(); ++i) {
                if (f.fields[i].type == FieldType::String)
                    slots[i].text = f.fields[i].initial;
            }
            out.push_back(std::move(slots));
        }
        return out;
    }();
    return all.at(static_cast<std::size_t>(file));
}

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

const char* typeName(FieldType type) {
    switch (type) {
        case FieldType::String:
            return "string";
        case FieldType::Decimal:
            return "decimal";
        case FieldType::Long:
            return "long";
        case FieldType::Date:
            return "date";
        case FieldType::Byte:
            return "byte";
    }
    return "?";
}

std::string selectList(const FileDecl& d) {
    return "\"ROW_ID\"," + detail::columnList(d);
}

// Key components of a read: the key's fields (none for row id order).
const std::vector<int>& keyFields(const FileDecl& d, int key) {
    static const std::vector<int> none;
    return key < 0 ? none : d.keys[static_cast<std::size_t>(key)].fields;
}

// A key-order page: after the position (its key values and row id), or,
// with `fromEnd`, from the first (last) row of the file.
std::string readSql(const FileDecl& d, int key, bool ascending, bool fromEnd) {
    const auto& fields = keyFields(d, key);
    std::string tuple, order;
    for (int f : fields) {
        tuple += quoteId(d.fields[static_cast<std::size_t>(f)].name) + ",";
        order += quoteId(d.fields[static_cast<std::size_t>(f)].name) + (ascending ? "," : " DESC,");
    }
    tuple += "\"ROW_ID\"";
    order += ascending ? "\"ROW_ID\"" : "\"ROW_ID\" DESC";
    std::string params;
    for (std::size_t i = 0; i <= fields.size(); ++i)
        params += i ? ",?" : "?";
    std::string where =
        fromEnd ? std::string()
                : " WHERE (" + tuple + ") " + (ascending ? ">" : "<") + " (" + params + ")";
    return "SELECT " + selectList(d) + " FROM " + quoteId(d.table) + where + " ORDER BY " + order +
           " LIMIT ?";
}

std::string fetchSql(const FileDecl& d, int key) {
    std::string where;
    for (int f : keyFields(d, key)) {
        if (!where.empty())
            where += " AND ";
        where += quoteId(d.fields[static_cast<std::size_t>(f)].name) + "=?";
    }
    return "SELECT " + selectList(d) + " FROM " + quoteId(d.table) + " WHERE " + where +
           " ORDER BY \"ROW_ID\" LIMIT 1";
}

std::string insertSql(const FileDecl& d) {
    std::string params;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        params += i ? ",?" : "?";
    if (d.fields.empty())
        return "INSERT INTO " + quoteId(d.table) + " DEFAULT VALUES" +
               std::string(connection().insertSuffix());
    return "INSERT INTO " + quoteId(d.table) + " (" + detail::columnList(d) + ") VALUES (" +
           params + ")" + std::string(connection().insertSuffix());
}

// Parameters ?1.. are the fields, then the row id. On a store where a failed
// statement ends the transaction, a write that would break a unique key
// changes no row instead of failing.
std::string updateSql(const FileDecl& d) {
    std::string set;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        set += (set.empty() ? "" : ",") + quoteId(d.fields[i].name) + "=?" + std::to_string(i + 1);
    if (d.fields.empty())
        set = "\"ROW_ID\"=\"ROW_ID\"";
    std::string row = "?" + std::to_string(d.fields.size() + 1);
    std::string sql = "UPDATE " + quoteId(d.table) + " SET " + set + " WHERE \"ROW_ID\"=" + row;
    if (!connection().failedStatementEndsTransaction())
        return sql;
    std::string conflict;
    for (const KeyDecl& key : d.keys) {
        if (!key.unique)
            continue;
        std::string same;
        for (int f : key.fields)
            same += (same.empty() ? "" : " AND ") + std::string("o.") +
                    quoteId(d.fields[static_cast<std::size_t>(f)].name) + "=?" +
                    std::to_string(f + 1);
        conflict += (conflict.empty() ? "(" : " OR (") + same + ")";
    }
    if (conflict.empty())
        return sql;
    return sql + " AND NOT EXISTS (SELECT 1 FROM " + quoteId(d.table) + " o WHERE o.\"ROW_ID\"<>" +
           row + " AND (" + conflict + "))";
}

// Statement slot of a key's read; key -1 (row id order) comes after the keys.
int keySlot(const FileDecl& d, int key) {
    return key < 0 ? static_cast<int>(d.keys.size()) : key;
}

}  // namespace

FileId file(std::string_view name) {
    int index = fileIndex(name);
    if (index < 0)
        throw DataError("No such data file: " + std::string(name));
    return {index};
}

const FileDecl& decl(FileId file) {
    auto all = files();
    if (file.index < 0 || static_cast<std::size_t>(file.index) >= all.size())
        throw DataError("Not a data file id: " + std::to_string(file.index));
    return all[static_cast<std::size_t>(file.index)];
}

FieldId field(std::string_view prefixedName) {
    auto colon = prefixedName.find(':');
    if (colon == std::string_view::npos)
        throw DataError("A field is named with its file's prefix (ANS:EOY): " +
                        std::string(prefixedName));
    FileId f = file(prefixedName.substr(0, colon));
    int index = decl(f).fieldIndex(prefixedName);
    if (index < 0)
        throw DataError("No such field: " + std::string(prefixedName));
    return {f, index};
}

KeyId key(std::string_view prefixedName) {
    auto colon = prefixedName.find(':');
    if (colon == std::string_view::npos)
        throw DataError("A key is named with its file's prefix (ANS:ANALYSIS_KEY): " +
                        std::string(prefixedName));
    FileId f = file(prefixedName.substr(0, colon));
    int index = decl(f).keyIndex(prefixedName);
    if (index < 0)
        throw DataError("No such key: " + std::string(prefixedName));
    return {f, index};
}

const char* resultName(Result result) {
    switch (result) {
        case Result::Ok:
            return "Ok";
        case Result::End:
            return "End";
        case Result::NotFound:
            return "NotFound";
        case Result::Duplicate:
            return "Duplicate";
        case Result::Locked:
            return "Locked";
    }
    return "?";
}

Buffer::Buffer(FileId id) : id_(id), slots_(initialSlots(id.index)) {}

const FileDecl& Buffer::decl() const {
    return files()[static_cast<std::size_t>(id_.index)];
}

void Buffer::clear() {
    const auto& initial = initialSlots(id_.index);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].number = initial[i].number;
        slots_[i].text = initial[i].text;
    }
    current_ = 0;
    partial_ = false;
    cursor_ = Cursor{};
    lastError_.clear();
}

void Buffer::refuseIfPartial(const char* what) const {
    if (partial_)
        throw DataError(decl().name + ": the buffer holds only the fields a report read (row " +
                        std::to_string(current_) + "); cannot " + what + " it");
}

void Buffer::check(FieldId field, FieldType type) const {
    if (field.file != id_ || field.index < 0 ||
        static_cast<std::size_t>(field.index) >= slots_.size()) {
        std::string name = field.file.index >= 0 && field.index >= 0
                               ? data::decl(field.file).fieldName(field.index)
                               : std::string("an unknown field");
        throw DataError("The field " + name + " is not a field of " + decl().name);
    }
    FieldType actual = decl().fields[static_cast<std::size_t>(field.index)].type;
    if (actual != type && !(type == FieldType::Long && actual == FieldType::Date))
        throw DataError("The field " + decl().fieldName(field.index) + " is a " + typeName(actual) +
                        ", not a " + typeName(type));
}

std::string_view Buffer::text(FieldId f) const {
    check(f, FieldType::String);
    return slots_[static_cast<std::size_t>(f.index)].text;
}

Decimal Buffer::decimal(FieldId f) const {
    check(f, FieldType::Decimal);
    return Decimal::fromParts(slots_[static_cast<std::size_t>(f.index)].number,
                              decl().fields[static_cast<std::size_t>(f.index)].spec.places);
}

std::int32_t Buffer::number(FieldId f) const {
    check(f, FieldType::Long);
    return static_cast<std::int32_t>(slots_[static_cast<std::size_t>(f.index)].number);
}

DayNumber Buffer::date(FieldId f) const {
    check(f, FieldType::Date);
    return static_cast<DayNumber>(slots_[static_cast<std::size_t>(f.index)].number);
}

std::uint8_t Buffer::byteValue(FieldId f) const {
    check(f, FieldType::Byte);
    return static_cast<std::uint8_t>(slots_[static_cast<std::size_t>(f.index)].number);
}

void Buffer::setText(FieldId f, std::string_view value) {
    check(f, FieldType::String);
    const FieldDecl& d = decl().fields[static_cast<std::size_t>(f.index)];
    value = withoutTrailingBlanks(value);
    std::size_t n = characters(value);
    if (n > static_cast<std::size_t>(d.length))
        throw FieldValueError(decl().fieldName(f.index) + ": a text of " + std::to_string(n) +
                              " characters does not fit the field's " + std::to_string(d.length) +
                              ": \"" + std::string(value) + "\"");
    slots_[static_cast<std::size_t>(f.index)].text.assign(value);
}

void Buffer::setDecimal(FieldId f, const Decimal& value) {
    check(f, FieldType::Decimal);
    const FieldDecl& d = decl().fields[static_cast<std::size_t>(f.index)];
    Decimal stored;
    try {
        stored = d.spec.store(value, decl().fieldName(f.index));
    } catch (const DecimalError& error) {
        throw FieldValueError(error.what());
    }
    slots_[static_cast<std::size_t>(f.index)].number = static_cast<std::int64_t>(stored.mantissa());
}

void Buffer::setNumber(FieldId f, std::int64_t value) {
    check(f, FieldType::Long);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw FieldValueError(decl().fieldName(f.index) + ": " + std::to_string(value) +
                              " does not fit a long");
    slots_[static_cast<std::size_t>(f.index)].number = value;
}

void Buffer::setDate(FieldId f, DayNumber value) {
    check(f, FieldType::Date);
    slots_[static_cast<std::size_t>(f.index)].number = value;
}

void Buffer::setByte(FieldId f, std::int64_t value) {
    check(f, FieldType::Byte);
    if (value < 0 || value > 255)
        throw FieldValueError(decl().fieldName(f.index) + ": " + std::to_string(value) +
                              " does not fit a byte (0 to 255)");
    slots_[static_cast<std::size_t>(f.index)].number = value;
}

FieldId Buffer::fieldId(std::string_view name) const {
    int index = decl().fieldIndex(name);
    if (index < 0)
        throw DataError("No such field in " + decl().name + ": " + std::string(name));
    return {id_, index};
}

KeyId Buffer::keyId(std::string_view name) const {
    int index = decl().keyIndex(name);
    if (index < 0)
        throw DataError("No such key in " + decl().name + ": " + std::string(name));
    return {id_, index};
}

std::string Buffer::toText(int field) const {
    const FieldDecl& d = decl().fields.at(static_cast<std::size_t>(field));
    const Slot& s = slots_[static_cast<std::size_t>(field)];
    switch (d.type) {
        case FieldType::String:
            return s.text;
        case FieldType::Decimal:
            return Decimal::fromParts(s.number, d.spec.places).toString();
        case FieldType::Date:
            return s.number == 0 ? std::string() : isoDate(static_cast<DayNumber>(s.number));
        case FieldType::Long:
        case FieldType::Byte:
            return std::to_string(s.number);
    }
    return {};
}

void Buffer::fromText(int field, std::string_view value) {
    const FieldDecl& d = decl().fields.at(static_cast<std::size_t>(field));
    FieldId id{id_, field};
    auto refuse = [&](const std::string& why) {
        throw FieldValueError(decl().fieldName(field) + ": " + why + ": \"" + std::string(value) +
                              "\"");
    };
    auto integer = [&](std::int64_t& out) {
        std::string_view digits = value;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            refuse("not a whole number");
    };
    switch (d.type) {
        case FieldType::String:
            setText(id, value);
            return;
        case FieldType::Decimal: {
            if (value.empty()) {
                slots_[static_cast<std::size_t>(field)].number = 0;
                return;
            }
            auto parsed = Decimal::tryParse(value);
            if (!parsed)
                refuse("not a number");
            if (parsed->rounded(d.spec.places) != *parsed)
                refuse("more than " + std::to_string(d.spec.places) + " places");
            if (!d.spec.fits(*parsed))
                refuse("too large for " + std::to_string(d.spec.digits) + "." +
                       std::to_string(d.spec.places));
            setDecimal(id, *parsed);
            return;
        }
        case FieldType::Date: {
            if (value.empty()) {
                setDate(id, kNoDate);
                return;
            }
            auto day = parseIsoDate(value);
            if (!day)
                refuse("not a date (YYYY-MM-DD)");
            setDate(id, *day);
            return;
        }
        case FieldType::Long:
        case FieldType::Byte: {
            std::int64_t n = 0;
            if (!value.empty())
                integer(n);
            if (d.type == FieldType::Long) {
                if (n < std::numeric_limits<std::int32_t>::min() ||
                    n > std::numeric_limits<std::int32_t>::max())
                    refuse("too large for a long");
                setNumber(id, n);
            } else {
                if (n < 0 || n > 255)
                    refuse("not a byte (0 to 255)");
                setByte(id, n);
            }
            return;
        }
    }
}

void Buffer::position(KeyId key) {
    if (key.file != id_ || key.index < 0 ||
        static_cast<std::size_t>(key.index) >= decl().keys.size())
        throw DataError("The key is not a key of " + decl().name);
    cursor_ = Cursor{};
    cursor_.key = key.index;
    cursor_.positioned = true;
    for (int f : decl().keys[static_cast<std::size_t>(key.index)].fields)
        cursor_.after.push_back(slots_[static_cast<std::size_t>(f)]);
    cursor_.inclusive = true;
    lastError_.clear();
}

Result Buffer::next() {
    return read(true);
}
Result Buffer::previous() {
    return read(false);
}

Result Buffer::read(bool forward) {
    const FileDecl& d = decl();
    auto& c = connection();
    int table = detail::tableOf(id_.index);
    Cursor& cur = cursor_;
    lastError_.clear();
    if (!cur.positioned) {
        cur = Cursor{};
        cur.key = d.primaryKey();
        cur.positioned = true;
        cur.fromEnd = true;
    }
    bool descending = cur.key >= 0 && d.keys[static_cast<std::size_t>(cur.key)].descending;
    bool ascending = forward != descending;

    bool pageUsable = cur.pageNext < cur.pageRows.size() && cur.forward == forward &&
                      cur.pageVersion == c.version(table) && cur.pageGeneration == c.generation();
    if (!pageUsable) {
        cur.pageSize =
            (cur.forward == forward && cur.pageVersion == c.version(table) && !cur.pageRows.empty())
                ? std::min(kLargestPage, std::max(kFirstPage, cur.pageSize * 2))
                : kFirstPage;
        // Rows of the last page keep their storage: strings are reused.
        cur.pageRows.clear();
        cur.pageNext = 0;
        cur.forward = forward;
        cur.pageVersion = c.version(table);
        cur.pageGeneration = c.generation();

        bool fromEnd = cur.fromEnd;
        int slot =
            detail::keyStatement(keySlot(d, cur.key), (ascending ? 1 : 2) + (fromEnd ? 2 : 0));
        detail::Statement& stmt =
            c.statement(id_.index, slot, [&] { return readSql(d, cur.key, ascending, fromEnd); });
        detail::Reset reset{stmt};
        int param = 1;
        if (!fromEnd) {
            const auto& fields = keyFields(d, cur.key);
            for (std::size_t i = 0; i < fields.size(); ++i, ++param)
                detail::bindSlot(stmt, param, d.fields[static_cast<std::size_t>(fields[i])],
                                 cur.after[i]);
            // A fresh position includes the rows equal to it; after a read,
            // the row read is passed by its row id.
            stmt.bindInt(param++, cur.inclusive ? (ascending ? kMinRow : kMaxRow) : cur.afterRow);
        }
        stmt.bindInt(param, static_cast<std::int64_t>(cur.pageSize));
        detail::Step step;
        while ((step = stmt.step()) == detail::Step::Row) {
            std::size_t n = cur.pageRows.size();
            cur.pageRows.push_back(stmt.intAt(0));
            if (cur.page.size() <= n)
                cur.page.emplace_back(d.fields.size());
            std::vector<Slot>& values = cur.page[n];
            for (std::size_t i = 0; i < d.fields.size(); ++i)
                detail::readSlot(stmt, static_cast<int>(i) + 1, d.fields[i], values[i]);
        }
        if (step != detail::Step::Done) {
            if (step == detail::Step::Busy) {
                lastError_ = d.name + ": the file is locked by another user";
                return Result::Locked;
            }
            c.fail("Cannot read " + d.name +
                   (cur.key >= 0 ? " by " + d.keyName(cur.key) : std::string()));
        }
        if (cur.pageRows.empty())
            return Result::End;
    }
    std::size_t i = cur.pageNext++;
    std::swap(slots_, cur.page[i]);
    current_ = cur.pageRows[i];
    partial_ = false;
    // The position is the row as read, whatever the caller writes into it.
    const auto& fields = keyFields(d, cur.key);
    cur.after.resize(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k)
        cur.after[k] = slots_[static_cast<std::size_t>(fields[k])];
    cur.afterRow = current_;
    cur.inclusive = false;
    cur.fromEnd = false;
    return Result::Ok;
}

namespace {

// Binds the buffer's values of a key's fields from parameter 1 on.
void bindKey(detail::Statement& stmt, const FileDecl& d, int key,
             const std::vector<Buffer::Slot>& slots) {
    const auto& fields = d.keys[static_cast<std::size_t>(key)].fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        detail::bindSlot(stmt, static_cast<int>(i) + 1,
                         d.fields[static_cast<std::size_t>(fields[i])],
                         slots[static_cast<std::size_t>(fields[i])]);
}

detail::Statement& fetchStatement(const FileDecl& d, int file, int key) {
    return connection().statement(file, detail::keyStatement(key, 0),
                                  [&] { return fetchSql(d, key); });
}

}  // namespace

Result Buffer::tryFetch(KeyId key) {
    const FileDecl& d = decl();
    if (key.file != id_ || key.index < 0 || static_cast<std::size_t>(key.index) >= d.keys.size())
        throw DataError("The key is not a key of " + d.name);
    auto& c = connection();
    lastError_.clear();
    detail::Statement& stmt = fetchStatement(d, id_.index, key.index);
    detail::Reset reset{stmt};
    bindKey(stmt, d, key.index, slots_);
    switch (stmt.step()) {
        case detail::Step::Row:
            current_ = stmt.intAt(0);
            partial_ = false;
            for (std::size_t i = 0; i < d.fields.size(); ++i)
                detail::readSlot(stmt, static_cast<int>(i) + 1, d.fields[i], slots_[i]);
            return Result::Ok;
        case detail::Step::Done: {
            std::string values;
            for (int f : d.keys[static_cast<std::size_t>(key.index)].fields)
                values += (values.empty() ? "" : ", ") +
                          d.fields[static_cast<std::size_t>(f)].name + "=" + toText(f);
            lastError_ = d.name + ": no record with " + d.keyName(key.index) + " " + values;
            return Result::NotFound;
        }
        case detail::Step::Busy:
            lastError_ = d.name + ": the file is locked by another user";
            return Result::Locked;
        default:
            c.fail("Cannot read " + d.name + " by " + d.keyName(key.index));
    }
}

namespace {

// Which unique key another record holds the buffer's values of, with the
// values, for the message; empty when none does.
std::string conflictOf(Buffer& buffer, std::int64_t ownRow) {
    const FileDecl& d = buffer.decl();
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
        if (!d.keys[k].unique)
            continue;
        std::string values;
        for (int f : d.keys[k].fields)
            values += (values.empty() ? "" : ", ") + d.fields[static_cast<std::size_t>(f)].name +
                      "=" + buffer.toText(f);
        // Fetch on a copy so that the buffer keeps the caller's values.
        detail::Statement& stmt = fetchStatement(d, buffer.id().index, static_cast<int>(k));
        detail::Reset reset{stmt};
        bindKey(stmt, d, static_cast<int>(k), buffer.slots());
        if (stmt.step() == detail::Step::Row && stmt.intAt(0) != ownRow)
            return d.name + ": " + d.keyName(static_cast<int>(k)) + " already holds " + values;
    }
    return {};
}

std::string duplicateMessage(Buffer& buffer, std::int64_t ownRow) {
    std::string conflict = conflictOf(buffer, ownRow);
    return conflict.empty() ? buffer.decl().name + ": a unique key already holds these values"
                            : conflict;
}

// Runs a write statement, bound; Ok with the rows it changed in `changed`.
Result write(Buffer& buffer, detail::Statement& stmt, const char* what, std::string& error,
             std::int64_t ownRow, std::int64_t* inserted, std::int64_t& changed) {
    const FileDecl& d = buffer.decl();
    auto& c = connection();
    detail::Step step;
    {
        detail::Reset reset{stmt};
        step = stmt.step();
        if (step == detail::Step::Row || step == detail::Step::Done) {
            changed = stmt.changes();
            if (inserted)
                *inserted = stmt.insertedRow();
            c.touch(detail::tableOf(buffer.id().index));
            return Result::Ok;
        }
    }
    switch (step) {
        case detail::Step::Duplicate:
            error = duplicateMessage(buffer, ownRow);
            return Result::Duplicate;
        case detail::Step::Busy:
            error = d.name + ": the file is locked by another user";
            return Result::Locked;
        default:
            c.fail(std::string("Cannot ") + what + " a record of " + d.name);
    }
}

}  // namespace

Result Buffer::insert() {
    const FileDecl& d = decl();
    refuseIfPartial("add");
    auto& c = connection();
    lastError_.clear();
    detail::Statement& stmt = c.statement(id_.index, detail::kInsert, [&] { return insertSql(d); });
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        detail::bindSlot(stmt, static_cast<int>(i) + 1, d.fields[i], slots_[i]);
    std::int64_t row = 0, changed = 0;
    Result r = write(*this, stmt, "add", lastError_, 0, &row, changed);
    if (r == Result::Ok && changed == 0) {
        // A store that skips a conflicting row instead of failing the statement.
        lastError_ = duplicateMessage(*this, 0);
        return Result::Duplicate;
    }
    if (r == Result::Ok)
        current_ = row;
    return r;
}

Result Buffer::update() {
    const FileDecl& d = decl();
    refuseIfPartial("write");
    lastError_.clear();
    if (current_ == 0) {
        lastError_ = d.name + ": no current record to write back";
        return Result::NotFound;
    }
    auto& c = connection();
    detail::Statement& stmt = c.statement(id_.index, detail::kUpdate, [&] { return updateSql(d); });
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        detail::bindSlot(stmt, static_cast<int>(i) + 1, d.fields[i], slots_[i]);
    stmt.bindInt(static_cast<int>(d.fields.size()) + 1, current_);
    bool keepPage = pageCurrent() && pageSurvivesRewrite();
    std::int64_t changed = 0;
    Result r = write(*this, stmt, "write", lastError_, current_, nullptr, changed);
    // Rewriting the row just read leaves the rows read ahead as they are;
    // the page stays unless the row moved into it (it must be met again).
    if (r == Result::Ok && changed > 0 && keepPage)
        cursor_.pageVersion = c.version(detail::tableOf(id_.index));
    if (r == Result::Ok && changed == 0) {
        // A store that skips a conflicting write instead of failing it.
        lastError_ = conflictOf(*this, current_);
        if (!lastError_.empty())
            return Result::Duplicate;
        lastError_ = d.name + ": the record read was deleted meanwhile";
        return Result::NotFound;
    }
    return r;
}

namespace {

// -1, 0, 1 as key tuple a is below, equal to or above b in the key's
// ascending order: fields byte-wise or as numbers, then the row id.
int compareTuples(const FileDecl& d, const std::vector<int>& fields,
                  const std::function<const Buffer::Slot&(std::size_t)>& a, std::int64_t aRow,
                  const std::function<const Buffer::Slot&(std::size_t)>& b, std::int64_t bRow) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const Buffer::Slot &x = a(k), &y = b(k);
        int c = 0;
        if (d.fields[static_cast<std::size_t>(fields[k])].type == FieldType::String)
            c = x.text.compare(y.text);
        else
            c = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return aRow < bRow ? -1 : (aRow > bRow ? 1 : 0);
}

}  // namespace

// The page read ahead is valid and continues from the current record.
bool Buffer::pageCurrent() const {
    const Cursor& cur = cursor_;
    auto& c = connection();
    return cur.positioned && !cur.inclusive && !cur.fromEnd && current_ == cur.afterRow &&
           cur.pageNext < cur.pageRows.size() &&
           cur.pageVersion == c.version(detail::tableOf(id_.index)) &&
           cur.pageGeneration == c.generation();
}

// Whether the current record, written back with the buffer's values, stays
// out of the range the page covers: at or behind the position it was read
// at, or past the page's last row (the next page's read finds it there).
bool Buffer::pageSurvivesRewrite() const {
    const Cursor& cur = cursor_;
    const FileDecl& d = decl();
    const auto& fields = keyFields(d, cur.key);
    bool descending = cur.key >= 0 && d.keys[static_cast<std::size_t>(cur.key)].descending;
    int order = cur.forward != descending ? 1 : -1;
    auto now = [&](std::size_t k) -> const Slot& {
        return slots_[static_cast<std::size_t>(fields[k])];
    };
    auto read = [&](std::size_t k) -> const Slot& { return cur.after[k]; };
    const auto& lastRow = cur.page[cur.pageRows.size() - 1];
    auto last = [&](std::size_t k) -> const Slot& {
        return lastRow[static_cast<std::size_t>(fields[k])];
    };
    if (order * compareTuples(d, fields, now, current_, read, cur.afterRow) <= 0)
        return true;
    return order * compareTuples(d, fields, now, current_, last, cur.pageRows.back()) > 0;
}

Result Buffer::remove() {
    const FileDecl& d = decl();
    lastError_.clear();
    if (current_ == 0) {
        lastError_ = d.name + ": no current record to delete";
        return Result::NotFound;
    }
    auto& c = connection();
    detail::Statement& stmt = c.statement(id_.index, detail::kDelete, [&] {
        return "DELETE FROM " + quoteId(d.table) + " WHERE \"ROW_ID\"=?";
    });
    stmt.bindInt(1, current_);
    std::int64_t changed = 0;
    Result r = write(*this, stmt, "delete", lastError_, current_, nullptr, changed);
    if (r == Result::Ok) {
        current_ = 0;
        if (changed == 0) {
            lastError_ = d.name + ": the record read was deleted meanwhile";
            return Result::NotFound;
        }
    }
    return r;
}

namespace {

struct ThreadBuffers {
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<int> openCounts;
};

ThreadBuffers& threadBuffers() {
    thread_local ThreadBuffers t;
    if (t.buffers.empty()) {
        t.buffers.resize(files().size());
        t.openCounts.assign(files().size(), 0);
    }
    return t;
}

}  // namespace

Buffer& buffer(FileId f) {
    decl(f);
    auto& t = threadBuffers();
    auto& slot = t.buffers[static_cast<std::size_t>(f.index)];
    if (!slot)
        slot = std::make_unique<Buffer>(f);
    return *slot;
}

void FileUse::open(FileId f) {
    decl(f);
    connection();
    auto& t = threadBuffers();
    ++t.openCounts[static_cast<std::size_t>(f.index)];
    opened_.push_back(f);
    for (const RelationDecl& r : relations()) {
        if (r.file == f.index || r.related == f.index) {
            int other = r.file == f.index ? r.related : r.file;
            if (std::find(opened_.begin(), opened_.end(), FileId{other}) != opened_.end())
                continue;
            ++t.openCounts[static_cast<std::size_t>(other)];
            opened_.push_back(FileId{other});
        }
    }
}

void FileUse::use(FileId f) {
    decl(f);
    connection();
    ++threadBuffers().openCounts[static_cast<std::size_t>(f.index)];
    opened_.push_back(f);
}

void FileUse::closeAll() {
    if (opened_.empty())
        return;
    auto& t = threadBuffers();
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) {
        int& n = t.openCounts[static_cast<std::size_t>(it->index)];
        if (n > 0)
            --n;
    }
    opened_.clear();
    // The thread's last file closed: let go of the company, so that an idle
    // thread does not keep a reindex from taking it exclusively.
    bool anyOpen = false;
    for (int n : t.openCounts)
        anyOpen = anyOpen || n > 0;
    if (!anyOpen && transactionDepth() == 0)
        closeThreadConnection();
}

int openCount(FileId f) {
    decl(f);
    return threadBuffers().openCounts[static_cast<std::size_t>(f.index)];
}

}  // namespace sa::data
