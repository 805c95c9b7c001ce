// Record buffers and their operations on the store: keyed reads as keyset
// pages, fetch, insert, update, delete.
#include "data/record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "data/company.h"
#include "data/store.h"

namespace sa::data {

using detail::connection;
using detail::quoteId;

namespace {

// A walk in key order starts with pages of this many rows and doubles them while it goes on the
// same way undisturbed: 8, 16, 32 and so on up to kLargestPage. A caller that wants one row then
// pays for eight at most.
constexpr std::size_t kFirstPage = 8;
constexpr std::size_t kLargestPage = 512;
// Cap on the rows fetchAhead asks for at a time, save when it reads a file whole. readEqualAhead
// lets its growth while walking onward go up to four times this, 1024 rows.
constexpr std::size_t kLargestAhead = 256;
// A file fetched all over this often in one transaction is read whole, when
// it holds at most this many values.
constexpr std::size_t kWholeAfter = 64;
// Values, not rows: fetchAhead divides this by the file's field count, so a file of 40 fields is
// held whole up to 50000 rows and one of 10 fields up to 200000.
constexpr std::size_t kWholeCells = 2000000;
constexpr std::size_t kWholePage = 1024;
// With kMaxRow, a bound for the row id part of a position. Paired with key values, the lowest id
// stands before the rows holding them and the highest stands after them.
constexpr std::int64_t kMinRow = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxRow = std::numeric_limits<std::int64_t>::max();
// Slots hold a decimal's mantissa in 64 bits: up to 18 digits.
constexpr int kExactDigits = 19;
// Powers of ten by exponent, 0 to 18. The last, 10^18, still fits a signed 64-bit integer; 10^19
// would not, which is why the table ends there.
constexpr auto kPow10 = [] {
    std::array<std::int64_t, kExactDigits> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// Works in the argument's own type, so that setDecimal can measure a mantissa before it is
// narrowed to 64 bits, while mergeByFetch passes a slot's 64-bit number.
template <typename T>
T magnitude(T value) {
    return value < 0 ? -value : value;
}

// The slots of an empty record, one set per file in the order of files(), so the file index picks
// the set. They are built once, on the first call, and shared by the threads; callers copy from
// them. Only string fields take their declared initial value here; the numbers stay as a new Slot
// has them. An index out of range throws from at().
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

// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx. The two
// bytes C3 A9 (an e with an acute accent) count as one, so a field's length is a number of
// characters, not of bytes.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Strips spaces alone, not tabs or line ends; a text of nothing but spaces becomes empty. The
// result is a view into the argument and lives no longer than it.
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

// The row id comes first, so it is result column 0 and field i is column i + 1. readRows and
// tryFetch read by these places; a column put in front would shift every field.
std::string selectList(const FileDecl& d) {
    return "\"ROW_ID\"," + detail::columnList(d);
}

// Key components of a read: the key's fields (none for row id order).
const std::vector<int>& keyFields(const FileDecl& d, int key) {
    // A static empty list, because the function returns a reference and row id order has no
    // declaration to refer to.
    static const std::vector<int> none;
    return key < 0 ? none : d.keys[static_cast<std::size_t>(key)].fields;
}

// A key-order page: after the position (its key values and row id), or,
// with `fromEnd`, from the first (last) row of the file.
std::string readSql(const FileDecl& d, int key, bool ascending, bool fromEnd) {
    // For a key of A and B read upward from a position this gives WHERE ("A","B","ROW_ID") >
    // (?,?,?) ORDER BY "A","B","ROW_ID" LIMIT ?. Comparing the whole tuple continues exactly
    // behind the last row, with no offset to count and no row met twice.
    const auto& fields = keyFields(d, key);
    std::string tuple, order;
    for (int f : fields) {
        tuple += quoteId(d.fields[static_cast<std::size_t>(f)].name) + ",";
        order += quoteId(d.fields[static_cast<std::size_t>(f)].name) + (ascending ? "," : " DESC,");
    }
    // The row id ends both the tuple and the order. It makes positions distinct where key values
    // repeat, so a page may end in the middle of a run of equal keys and the next one go on from
    // there.
    tuple += "\"ROW_ID\"";
    order += ascending ? "\"ROW_ID\"" : "\"ROW_ID\" DESC";
    std::string params;
    // One parameter more than the key has fields: the last one is the row id of the position.
    for (std::size_t i = 0; i <= fields.size(); ++i)
        params += i ? ",?" : "?";
    std::string where =
        fromEnd ? std::string()
                : " WHERE (" + tuple + ") " + (ascending ? ">" : "<") + " (" + params + ")";
    return "SELECT " + selectList(d) + " FROM " + quoteId(d.table) + where + " ORDER BY " + order +
           " LIMIT ?";
}

// The records equal to a key's values in the buffer: the first, or `all`.
std::string fetchSql(const FileDecl& d, int key, bool all = false) {
    // The parameters follow the order of the key's fields, the order bindKey binds them in.
    // Sorting by row id makes the first of several equal records the one with the lowest id.
    std::string where;
    for (int f : keyFields(d, key)) {
        if (!where.empty())
            where += " AND ";
        where += quoteId(d.fields[static_cast<std::size_t>(f)].name) + "=?";
    }
    return "SELECT " + selectList(d) + " FROM " + quoteId(d.table) + " WHERE " + where +
           " ORDER BY \"ROW_ID\"" + (all ? "" : " LIMIT 1");
}

// Leaves the row id to the store; what the connection's suffix adds to the statement lets the new
// id be picked up by write().
std::string insertSql(const FileDecl& d) {
    std::string params;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        params += i ? ",?" : "?";
    // A file without fields needs a form of its own, as SQL does not take an empty column list
    // here.
    if (d.fields.empty())
        return "INSERT INTO " + quoteId(d.table) + " DEFAULT VALUES" +
               std::string(connection().insertSuffix());
    return "INSERT INTO " + quoteId(d.table) + " (" + detail::columnList(d) + ") VALUES (" +
           params + ")" + std::string(connection().insertSuffix());
}

// With a row id of its own as parameter 1, returning nothing.
std::string insertWithRowSql(const FileDecl& d) {
    // The row id takes the first place, so field i is parameter i + 2. writeLater shifts its
    // binding by one for this.
    std::string params = "?";
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        params += ",?";
    return "INSERT INTO " + quoteId(d.table) + " (\"ROW_ID\"" +
           (d.fields.empty() ? "" : "," + detail::columnList(d)) + ") VALUES (" + params + ")";
}

// A key's records from the values asked for on, in its order (and then row
// id order, for a key that is not unique).
std::string aheadSql(const FileDecl& d, int key, bool rowOrder = false) {
    // Uses >= so that the record asked for, if there is one, is the first row, followed by those
    // next in the key. The row id is left out of the comparison: whichever record holds the values
    // asked for is included. The limit is bound after the key's fields.
    std::string tuple, params;
    for (int f : keyFields(d, key)) {
        tuple += (tuple.empty() ? "" : ",") + quoteId(d.fields[static_cast<std::size_t>(f)].name);
        params += params.empty() ? "?" : ",?";
    }
    return "SELECT " + selectList(d) + " FROM " + quoteId(d.table) + " WHERE (" + tuple + ") >= (" +
           params + ") ORDER BY " + tuple + (rowOrder ? ",\"ROW_ID\"" : "") + " LIMIT ?";
}

// The fields of a file's unique keys, key after key, and how many keys.
struct UniqueKeys {
    std::vector<int> fields;
    int keys = 0;
};

// Gathered once for the files, in the order of files(). A field that is in two unique keys appears
// twice in the list; noteStored and foreseen walk it in the same order, so the places agree.
const UniqueKeys& uniqueKeys(int file) {
    static const std::vector<UniqueKeys> all = [] {
        std::vector<UniqueKeys> out;
        for (const FileDecl& f : files()) {
            UniqueKeys u;
            for (const KeyDecl& k : f.keys) {
                if (!k.unique)
                    continue;
                ++u.keys;
                u.fields.insert(u.fields.end(), k.fields.begin(), k.fields.end());
            }
            out.push_back(std::move(u));
        }
        return out;
    }();
    return all.at(static_cast<std::size_t>(file));
}

// Compares the one member of the slot that the field's type uses; the other member may hold
// anything and must not count as a difference.
bool sameSlot(const FieldDecl& field, const Buffer::Slot& a, const Buffer::Slot& b) {
    return field.type == FieldType::String ? a.text == b.text : a.number == b.number;
}

// Parameters ?1.. are the fields, then the row id. On a store where a failed
// statement ends the transaction, a write that would break a unique key
// changes no row instead of failing, unless `guarded` is false (the unique
// keys keep the values the row holds).
std::string updateSql(const FileDecl& d, bool guarded = true) {
    // The parameters are numbered so that the conflict test further down can use a field's value a
    // second time without another binding: field i is ?i+1 wherever it appears.
    std::string set;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        set += (set.empty() ? "" : ",") + quoteId(d.fields[i].name) + "=?" + std::to_string(i + 1);
    // With no fields there is nothing to set, yet the statement must be valid and still count a
    // changed row when the record exists.
    if (d.fields.empty())
        set = "\"ROW_ID\"=\"ROW_ID\"";
    // The row id comes after the fields: ?6 for a file of five.
    std::string row = "?" + std::to_string(d.fields.size() + 1);
    std::string sql = "UPDATE " + quoteId(d.table) + " SET " + set + " WHERE \"ROW_ID\"=" + row;
    if (!guarded || !connection().failedStatementEndsTransaction())
        return sql;
    // For unique keys (A, B) and (C), with A, B and C the first three fields, this builds
    // (o."A"=?1 AND o."B"=?2) OR (o."C"=?3). The update then goes ahead only if no row but its own
    // matches one of the groups. rewrite sees a skipped one as zero changed rows.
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

// Buffer::merge in one statement: ?1.. the fields, then the limit.
std::string mergeSql(const FileDecl& d, int key) {
    // Builds an insert that turns into an addition when the key is already there: column =
    // table.column + excluded.column, where excluded is the row that could not be inserted. The
    // WHERE at the end leaves a record over the limit as it is, and the caller recognises that by
    // zero changed rows.
    const std::string table = quoteId(d.table);
    std::string conflict, set, sizes;
    for (int f : d.keys[static_cast<std::size_t>(key)].fields)
        conflict +=
            (conflict.empty() ? "" : ",") + quoteId(d.fields[static_cast<std::size_t>(f)].name);
    int added = 0;
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        if (!detail::mergeAdds(d, key, i))
            continue;
        std::string column = quoteId(d.fields[i].name);
        set +=
            (set.empty() ? "" : ",") + column + "=" + table + "." + column + "+excluded." + column;
        // Measures the amount stored before the addition, not the sum. With a limit of 100, a
        // stored 100 takes 50 more and becomes 150; the next merge finds 150 and changes nothing.
        // mergeByFetch must keep the same rule.
        sizes += (sizes.empty() ? "" : ",") + std::string("abs(") + table + "." + column + ")";
        ++added;
    }
    std::string params;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        params += i ? ",?" : "?";
    std::string sql = "INSERT INTO " + table + " (" + detail::columnList(d) + ") VALUES (" +
                      params + ") ON CONFLICT (" + conflict + ") DO UPDATE SET ";
    // With nothing to add, the key's first field is set to the value it already has. DO UPDATE
    // needs an assignment, and the record found must still count as changed, or merge would report
    // it as over the limit.
    if (added == 0)
        return sql + conflict.substr(0, conflict.find(',')) + "=excluded." +
               conflict.substr(0, conflict.find(','));
    // One argument would make max() the aggregate.
    std::string largest = added == 1 ? sizes : "max(" + sizes + ")";
    return sql + set + " WHERE " + largest + "<=?" + std::to_string(d.fields.size() + 1);
}

// The merge statement of `key`, bound with the buffer and then the limit.
// With `only`, just what a merge sent later reads of it is bound: the key's
// fields and `only` (each at its place among every field), and the limit.
detail::Statement& boundMerge(Buffer& buffer, KeyId key, std::int64_t limit,
                              const std::vector<int>* only = nullptr) {
    // Returns the shared statement of this key, bound but not yet run. The caller has to step it
    // and reset it before the statement is used again.
    const FileDecl& d = buffer.decl();
    detail::Statement& stmt = connection().statement(
        buffer.id().index, detail::keyStatement(key.index, detail::kMergeStatement),
        [&] { return mergeSql(d, key.index); });
    // Field f goes to parameter f + 1 in both cases, since the statement names the file's full
    // field list. With `only`, the places in between are left without a new value.
    auto bind = [&](int f) {
        detail::bindSlot(stmt, f + 1, d.fields[static_cast<std::size_t>(f)],
                         buffer.slots()[static_cast<std::size_t>(f)]);
    };
    if (only) {
        for (int f : d.keys[static_cast<std::size_t>(key.index)].fields)
            bind(f);
        for (int f : *only)
            bind(f);
    } else {
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            bind(static_cast<int>(i));
    }
    stmt.bindInt(static_cast<int>(d.fields.size()) + 1, limit);
    return stmt;
}

// Buffer::merge of the fields `adding` alone (indexes, ascending): ?1.. the
// key's fields, then `adding`, then the limit.
std::string mergeSql(const FileDecl& d, int key, const std::vector<int>& adding) {
    // Differs from the merge above in naming just the key's fields and those added to, so the rest
    // of a new record is left to the store's column defaults. The limit again tests the stored
    // amounts.
    const std::string table = quoteId(d.table);
    std::string conflict, set, sizes;
    for (int f : d.keys[static_cast<std::size_t>(key)].fields)
        conflict +=
            (conflict.empty() ? "" : ",") + quoteId(d.fields[static_cast<std::size_t>(f)].name);
    for (int f : adding) {
        std::string column = quoteId(d.fields[static_cast<std::size_t>(f)].name);
        set +=
            (set.empty() ? "" : ",") + column + "=" + table + "." + column + "+excluded." + column;
        sizes += (sizes.empty() ? "" : ",") + std::string("abs(") + table + "." + column + ")";
    }
    // The column list starts with the key's fields, already joined for the conflict clause, and
    // goes on with `adding`. The parameters are bound in this same sequence, so the two must
    // change together.
    std::string columns = conflict, params;
    for (int f : adding)
        columns += "," + quoteId(d.fields[static_cast<std::size_t>(f)].name);
    // A key of three fields with two to add to makes five values, and the limit is then ?6.
    const std::size_t count = d.keys[static_cast<std::size_t>(key)].fields.size() + adding.size();
    for (std::size_t i = 0; i < count; ++i)
        params += i ? ",?" : "?";
    std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES (" + params +
                      ") ON CONFLICT (" + conflict + ") DO UPDATE SET ";
    if (adding.empty())
        return sql + conflict.substr(0, conflict.find(',')) + "=excluded." +
               conflict.substr(0, conflict.find(','));
    // One argument would make max() the aggregate.
    std::string largest = adding.size() == 1 ? sizes : "max(" + sizes + ")";
    return sql + set + " WHERE " + largest + "<=?" + std::to_string(count + 1);
}

// The statement ids of merges of a chosen set of fields, per thread (as
// connections are): past the ids of the keys and of the one-field updates.
// Some sets are kept prepared (every run of periods of a year's buckets is
// 78); any other is prepared for its one use.
constexpr std::size_t kMergeShapesKept = 96;
// One combination of file, key and fields. `adding` is compared element by element, so it has to
// come sorted and without repeats, as addedFields returns it; otherwise one set would take several
// places.
struct MergeShape {
    int file, key;
    std::vector<int> adding;
};
// An entry's place in this list is part of its statement id. Entries are therefore only appended:
// removing or reordering them would match a prepared statement with the wrong set of fields.
thread_local std::vector<MergeShape> mergeShapes;

// The kept statement id of the shape, or -1.
int mergeShapeId(const FileDecl& d, int file, int key, const std::vector<int>& adding) {
    // A linear search, short because the list stops at kMergeShapesKept. A shape not met before is
    // added on the spot and gets the next id.
    std::size_t n = 0;
    for (; n < mergeShapes.size(); ++n) {
        const MergeShape& shape = mergeShapes[n];
        if (shape.file == file && shape.key == key && shape.adding == adding)
            break;
    }
    if (n == mergeShapes.size()) {
        // The list is full and this shape is not in it: merge prepares a statement of its own for
        // the one call.
        if (n == kMergeShapesKept)
            return -1;
        mergeShapes.push_back({file, key, adding});
    }
    // fieldUpdate starts from the same base and adds a field index. Adding the field count first
    // puts the shapes behind those: in a file of 40 fields the one-field updates take base + 0 to
    // base + 39 and the first shape base + 40.
    return detail::keyStatement(static_cast<int>(d.keys.size()) + 1, 0) +
           static_cast<int>(d.fields.size()) + static_cast<int>(n);
}

// -1, 0, 1 as key tuple a is below, equal to or above b in the key's
// ascending order: fields byte-wise or as numbers, then the row id.
int compareTuples(const FileDecl& d, const std::vector<int>& fields,
                  const std::function<const Buffer::Slot&(std::size_t)>& a, std::int64_t aRow,
                  const std::function<const Buffer::Slot&(std::size_t)>& b, std::int64_t bRow) {
    // The first differing field decides: (202601, "B") is below (202601, "C") whatever the row ids
    // are. The two sides come as functions because they may lie in the buffer, in a page or in a
    // saved position. The order must agree with the store's sorting, or rows read ahead would be
    // searched wrongly.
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
    // Callers that want the key values alone pass the same row id, 0, on both sides. Passing
    // kMinRow for one side puts it in front of the rows that have equal values.
    return aRow < bRow ? -1 : (aRow > bRow ? 1 : 0);
}

// The rows a statement gives: row ids and values, into storage kept from
// earlier reads (strings are reused). What the last step met.
detail::Step readRows(detail::Statement& stmt, const FileDecl& d, std::vector<std::int64_t>& ids,
                      std::vector<std::vector<Buffer::Slot>>& rows) {
    // Appends to `ids`, so callers clear it first. `rows` is never shortened and may be longer
    // than `ids`, with left-over rows at its end; ids.size() alone tells how many rows are
    // current.
    detail::Step step;
    while ((step = stmt.step()) == detail::Step::Row) {
        std::size_t n = ids.size();
        ids.push_back(stmt.intAt(0));
        if (rows.size() <= n)
            rows.emplace_back(d.fields.size());
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            detail::readSlot(stmt, static_cast<int>(i) + 1, d.fields[i], rows[n][i]);
    }
    return step;
}

// The first of `n` rows in key order that the key asked for is not above
// (`versus(i)`: how the key compares with row i).
std::size_t firstNotAbove(std::size_t n, const std::function<int(std::size_t)>& versus) {
    // A binary search, so the rows must ascend by the key. It gives n when the key is above them
    // all. For rows 10, 20, 30, 40 and the key 25 it looks at 30, then at 20, and returns 2, the
    // place of 30; the caller still has to test for equality.
    std::size_t low = 0, high = n;
    while (low < high) {
        std::size_t middle = (low + high) / 2;
        if (versus(middle) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// A read by `key` that met `step`, not the end: Locked with its message, or
// thrown.
Result readFailure(detail::Step step, const FileDecl& d, int key, std::string& error) {
    // A lock is an answer the caller can act on, so it comes back as a result; other steps go to
    // the connection's fail.
    if (step == detail::Step::Busy) {
        error = d.name + ": the file is locked by another user";
        return Result::Locked;
    }
    // No result follows, so this relies on fail not returning.
    connection().fail("Cannot read " + d.name + " by " + d.keyName(key));
}

// A row as a few bytes: numbers and a string's length as variable-length
// integers (zig-zag), a string's bytes after its length.
void packRow(const FileDecl& d, const std::vector<Buffer::Slot>& row, std::string& out) {
    // Fills `out` anew while keeping its storage, so one string can serve row after row. No field
    // types are written; unpackRow takes them from the same declaration.
    out.clear();
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
    // and values under 128 take one byte.
    auto put = [&](std::uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            out += static_cast<char>((value & 0x7f) | 0x80);
        out += static_cast<char>(value);
    };
    for (std::size_t f = 0; f < d.fields.size(); ++f) {
        if (d.fields[f].type == FieldType::String) {
            put(row[f].text.size());
            out += row[f].text;
        } else {
            // Zig-zag keeps small negative numbers short: 150 becomes 300 and -3 becomes 5. The
            // shift is done on the unsigned value, where dropping the top bit is well defined.
            auto n = static_cast<std::uint64_t>(row[f].number);
            put((n << 1) ^ (row[f].number < 0 ? ~std::uint64_t{0} : 0));
        }
    }
}

// Reads what packRow wrote for the same file and nothing else: the bytes carry neither types nor a
// count, so the declaration has to match field by field. `into` must already have a slot for each
// field.
void unpackRow(const FileDecl& d, std::string_view in, std::vector<Buffer::Slot>& into) {
    std::size_t at = 0;
    auto get = [&] {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            auto byte = static_cast<unsigned char>(in[at++]);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (byte < 0x80)
                return value;
        }
    };
    for (std::size_t f = 0; f < d.fields.size(); ++f) {
        if (d.fields[f].type == FieldType::String) {
            std::size_t size = get();
            into[f].text.assign(in.substr(at, size));
            at += size;
        } else {
            std::uint64_t z = get();
            // Undoes the zig-zag: for 5, z >> 1 is 2 and the odd bit gives a mask of all ones, and
            // 2 xor that mask is -3. For 300 the mask is 0 and the result 150.
            into[f].number = static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
        }
    }
}

// A row read ahead into the buffer: copied when it must stay readable,
// else taken.
void takeRow(std::vector<Buffer::Slot>& into, std::vector<Buffer::Slot>& row, bool keep) {
    // The swap copies no text, but leaves the buffer's former values in `row`. A row given out
    // this way must not be served again, which is why fetchAhead moves its `next` past it.
    if (!keep) {
        std::swap(into, row);
        return;
    }
    // Assigning member by member lets the strings in the buffer reuse their storage.
    for (std::size_t f = 0; f < into.size(); ++f) {
        into[f].number = row[f].number;
        into[f].text = row[f].text;
    }
}

// "EOY=202606, TYPE=C, ...": the buffer's values of a key's fields, for
// messages.
std::string keyValues(const Buffer& buffer, int key) {
    const FileDecl& d = buffer.decl();
    std::string values;
    for (int f : d.keys[static_cast<std::size_t>(key)].fields)
        values += (values.empty() ? "" : ", ") + d.fields[static_cast<std::size_t>(f)].name + "=" +
                  buffer.toText(f);
    return values;
}

// Statement slot of a key's read; key -1 (row id order) comes after the keys.
int keySlot(const FileDecl& d, int key) {
    // Gives row id order a number of its own, as the statement ids are made from a key number that
    // is not negative. fieldUpdate starts one further on for the same reason.
    return key < 0 ? static_cast<int>(d.keys.size()) : key;
}

}  // namespace

FileId file(std::string_view name) {
    int index = fileIndex(name);
    if (index < 0)
        throw DataError("No such data file: " + std::string(name));
    return {index};
}

// The bounds check for file ids. buffer, openCount and the open calls go through here before they
// use the index on a vector.
const FileDecl& decl(FileId file) {
    auto all = files();
    if (file.index < 0 || static_cast<std::size_t>(file.index) >= all.size())
        throw DataError("Not a data file id: " + std::to_string(file.index));
    return all[static_cast<std::size_t>(file.index)];
}

// The prefix finds the file, then the whole name, prefix included, is looked up among its fields:
// for ANS:EOY the file is found by ANS and the field by ANS:EOY. A name without a colon is
// refused, since nothing would say which file is meant.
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

// Works as field() does, with the prefix choosing the file and the full name the key. The id
// carries the file along, so that a Buffer can refuse another file's key.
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

Buffer::Buffer(FileId id) : id_(id), decl_(&data::decl(id)), slots_(initialSlots(id.index)) {}

// Back to an empty record. Assigning member by member keeps the strings' storage, as buffers are
// cleared and filled over and over.
void Buffer::clear() {
    const auto& initial = initialSlots(id_.index);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].number = initial[i].number;
        slots_[i].text = initial[i].text;
    }
    // Row id 0 stands for no current record; rewrite and remove answer NotFound as long as it is
    // there.
    current_ = 0;
    // The rows fetched ahead stay for a position among them.
    cursor_.positioned = false;
    partial_ = false;
    lastError_.clear();
}

// Called before whole records are written or merged: the fields that were not read would otherwise
// go to the store with whatever the buffer happens to hold.
void Buffer::refuseIfPartial(const char* what) const {
    if (partial_)
        throw DataError(decl().name + ": the buffer holds only the fields a report read (row " +
                        std::to_string(current_) + "); cannot " + what + " it");
}

// Makes sure that the field belongs to this file and has the type the caller expects, and throws
// otherwise. The accessors rely on this before they index slots_ and pick the slot's text or
// number.
void Buffer::checkFurther(FieldId field, FieldType type) const {
    if (field.file != id_ || field.index < 0 ||
        static_cast<std::size_t>(field.index) >= slots_.size()) {
        // The field may be another file's, so its name is looked up in that file's declaration,
        // not in this one's.
        std::string name = field.file.index >= 0 && field.index >= 0
                               ? data::decl(field.file).fieldName(field.index)
                               : std::string("an unknown field");
        throw DataError("The field " + name + " is not a field of " + decl().name);
    }
    FieldType actual = decl().fields[static_cast<std::size_t>(field.index)].type;
    // A date may be read or set as a long, its day number, but a long is not accepted as a date.
    if (actual != type && !(type == FieldType::Long && actual == FieldType::Date))
        throw DataError("The field " + decl().fieldName(field.index) + " is a " + typeName(actual) +
                        ", not a " + typeName(type));
}

// The view points into the slot. It holds until the field is set again or another record is read
// into the buffer; a caller that needs the text longer has to copy it.
std::string_view Buffer::text(FieldId f) const {
    check(f, FieldType::String);
    return slots_[static_cast<std::size_t>(f.index)].text;
}

// Takes the declaration from the caller so that sum, which calls this for each field, looks it up
// once.
const FieldDecl& Buffer::decimalField(const FileDecl& d, FieldId f) const {
    check(f, FieldType::Decimal);
    return d.fields[static_cast<std::size_t>(f.index)];
}

Decimal Buffer::decimal(FieldId f) const {
    const int places = decimalField(decl(), f).spec.places;
    return Decimal::fromParts(slots_[static_cast<std::size_t>(f.index)].number, places);
}

Decimal Buffer::sum(std::span<const FieldId> fields) const {
    // Whole fields of one scale add as integers: a report sums five measures
    // of twelve buckets on every line.
    Int128 mantissas = 0;
    // -1 means that no field has been seen. The first one sets the scale; fields of that scale add
    // as integers, the others through Decimal. 1.25, 2.50 and 0.125 give mantissas 125 + 250 =
    // 375, so 3.75, plus 0.125 in `mixed`: 3.875. The 128-bit total leaves room for many 64-bit
    // mantissas. An empty list gives Decimal{}.
    int places = -1;
    Decimal mixed;
    const FileDecl& d = decl();
    for (FieldId f : fields) {
        const int own = decimalField(d, f).spec.places;
        const std::int64_t mantissa = slots_[static_cast<std::size_t>(f.index)].number;
        if (places < 0)
            places = own;
        if (own == places)
            mantissas += mantissa;
        else
            mixed += Decimal::fromParts(mantissa, own);
    }
    return places < 0 ? Decimal{} : Decimal::fromParts(mantissas, places) + mixed;
}

// The narrowing loses nothing for a long, because setNumber refuses values outside 32 bits before
// they reach the slot.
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

// Trailing spaces are dropped before the text is measured, so padding does not make it too long:
// "ab" followed by three spaces fits a field of length 3 and is stored as "ab". On a refusal the
// slot keeps its former value.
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
    // Most values come at the field's places already: no rounding, and the
    // field's name is only spelt for a message.
    if (value.scale() == d.spec.places && d.spec.digits < kExactDigits &&
        magnitude(value.mantissa()) <= kPow10[d.spec.digits] - 1) {
        // The mantissa is at most 10^digits - 1, so it fits 64 bits. With 5 digits and 2 places,
        // 999.99 has the mantissa 99999 and is taken here; 1000.00 has 100000 and goes on to the
        // path below.
        slots_[static_cast<std::size_t>(f.index)].number =
            static_cast<std::int64_t>(value.mantissa());
        return;
    }
    // Other scales and large values go through the field's own specification, which returns what
    // is to be stored or throws. The slot is written after that, so a refused value leaves it
    // unchanged.
    Decimal stored;
    // Callers of the setters deal with one type of error for a value that does not fit, so the
    // decimal library's error is turned into it.
    try {
        stored = d.spec.store(value, decl().fieldName(f.index));
    } catch (const DecimalError& error) {
        throw FieldValueError(error.what());
    }
    slots_[static_cast<std::size_t>(f.index)].number = static_cast<std::int64_t>(stored.mantissa());
}

// Takes 64 bits so that a value too large for the field arrives intact and can be refused, not cut
// down on the way in.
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

// Takes a wide signed value for the same reason as setNumber: 256 or -1 must be seen as such to be
// refused.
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

// The text form of a field, also used in messages about keys. Decimals are written with the
// field's places; a date with day number 0 gives an empty text.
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

// Reads a text strictly: what does not fit the field exactly is refused with the text in the
// message, where the setters may adapt a value. An empty text is accepted for every type, as zero,
// no date or an empty string.
void Buffer::fromText(int field, std::string_view value) {
    const FieldDecl& d = decl().fields.at(static_cast<std::size_t>(field));
    FieldId id{id_, field};
    // Throws each time it is called; the code behind a call to it relies on that, for instance
    // when it uses `parsed`.
    auto refuse = [&](const std::string& why) {
        throw FieldValueError(decl().fieldName(field) + ": " + why + ": \"" + std::string(value) +
                              "\"");
    };
    // from_chars takes a minus sign but no plus, so a leading plus is removed first. It also stops
    // quietly at the first character that does not belong, so the end is compared: 12x is refused,
    // not read as 12.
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
            // Places beyond the field's are refused instead of rounded: 1.255 does not go into a
            // field of two places.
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
            // The ranges are tested here although the setters test them as well, so that the
            // message quotes the text as it was given.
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

// Sets where the next read starts, from the buffer's values of the key's fields, and reads nothing
// itself. The fields have to be set before this call; changing them afterwards does not move the
// position.
void Buffer::position(KeyId key) {
    if (key.file != id_ || key.index < 0 ||
        static_cast<std::size_t>(key.index) >= decl().keys.size())
        throw DataError("The key is not a key of " + decl().name);
    lastError_.clear();
    if (positionAhead(key.index))
        return;
    // Positioning again and again by the same key keeps the page size reached so far; otherwise
    // each position would start over with a page of eight rows. It has to be taken before the
    // cursor is reset.
    std::size_t carried = cursor_.keepRows && cursor_.key == key.index ? cursor_.pageSize : 0;
    cursor_ = Cursor{};
    cursor_.key = key.index;
    cursor_.positioned = true;
    cursor_.carried = carried;
    for (int f : decl().keys[static_cast<std::size_t>(key.index)].fields)
        cursor_.after.push_back(slots_[static_cast<std::size_t>(f)]);
    // Nothing has been read at this position yet, so records equal to it belong to what follows,
    // in either direction.
    cursor_.inclusive = true;
}

// A position among the rows the last page fetched (which kept them) reads
// on from them: they are all the rows after the page's start.
bool Buffer::positionAhead(int key) {
    // The checks come before anything is changed: on false the cursor is as it was, and position()
    // starts a new one. The page has to be an ascending one read forward whose rows were copied
    // out, not swapped away.
    Cursor& cur = cursor_;
    if (!cur.keepRows || cur.key != key || !cur.forward || cur.pageRows.empty())
        return false;
    auto& c = connection();
    // A write to the table, a new connection generation or another transaction each end the use of
    // rows read earlier.
    if (!c.readsAhead() || cur.pageVersion != c.version(detail::tableOf(id_.index)) ||
        cur.pageGeneration != c.generation() || cur.pageTransaction != c.transactions())
        return false;
    const FileDecl& d = decl();
    const auto& fields = keyFields(d, key);
    auto at = [&](std::size_t k) -> const Slot& {
        return slots_[static_cast<std::size_t>(fields[k])];
    };
    auto row = [&](std::size_t i) {
        return [&cur, &fields, i](std::size_t k) -> const Slot& {
            return cur.page[i][static_cast<std::size_t>(fields[k])];
        };
    };
    // Checks that the page reaches back far enough; one read from the start of the file has no
    // lower bound. Suppose the page began behind key 20, row 7. A position at 20 is then refused,
    // since rows of key 20 up to row 7 are not in the page, while one at 21 passes. A page that
    // included its start accepts 20 too.
    if (!cur.pageFromStart) {
        int from = compareTuples(
            d, fields, at, kMinRow, [&](std::size_t k) -> const Slot& { return cur.pageFrom[k]; },
            cur.pageFromInclusive ? kMinRow : cur.pageFromRow);
        if (cur.pageFromInclusive ? from < 0 : from <= 0)
            return false;
    }
    std::size_t last = cur.pageRows.size() - 1;
    // A key above the last row has to be read from the store. One equal to the last row's is
    // accepted: with the lowest row id it compares below that row.
    if (compareTuples(d, fields, at, kMinRow, row(last), cur.pageRows[last]) > 0)
        return false;
    // Needs no bound on i: the check before it ensures that the last row is not below the
    // position.
    std::size_t i = 0;
    while (compareTuples(d, fields, row(i), cur.pageRows[i], at, kMinRow) < 0)
        ++i;
    cur.pageNext = i;
    cur.positioned = true;
    cur.fromEnd = false;
    cur.inclusive = true;
    // The position is noted even though the page serves it: if the page becomes stale before the
    // next read, read() fetches a new one from these values.
    cur.after.resize(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k)
        cur.after[k] = at(k);
    // Not looked at while `inclusive` is set: read() then binds the lowest or highest row id in
    // its place.
    cur.afterRow = 0;
    return true;
}

Result Buffer::next() {
    return read(true);
}
Result Buffer::previous() {
    return read(false);
}

// Gives the next row in one direction from the page held, fetching a new page when that one is
// used up, runs the other way or is stale. The position is kept apart from the page, so a page can
// be dropped at any time without losing the place.
Result Buffer::read(bool forward) {
    const FileDecl& d = decl();
    auto& c = connection();
    int table = detail::tableOf(id_.index);
    Cursor& cur = cursor_;
    lastError_.clear();
    // Without a position the walk starts at one end of the file in primary key order: next() with
    // the first record, previous() with the last.
    if (!cur.positioned) {
        cur = Cursor{};
        cur.key = d.primaryKey();
        cur.positioned = true;
        cur.fromEnd = true;
    }
    // On a descending key, forward means falling values. The two flags combine into the direction
    // of the SQL: forward on such a key, or backward on an ascending one, sorts DESC.
    bool descending = cur.key >= 0 && d.keys[static_cast<std::size_t>(cur.key)].descending;
    bool ascending = forward != descending;

    // A write through this program raises the table's version and so makes the page stale; rewrite
    // and writeLater put the new version on the page when the write cannot have affected it.
    bool pageUsable = cur.pageNext < cur.pageRows.size() && cur.forward == forward &&
                      cur.pageVersion == c.version(table) && cur.pageGeneration == c.generation();
    if (!pageUsable) {
        // Grows while one walk continues: 100 records take pages of 8, 16, 32 and 64. A change of
        // direction or a stale page starts again from eight, or from the size position() carried
        // over, which counts once.
        cur.pageSize =
            (cur.forward == forward && cur.pageVersion == c.version(table) && !cur.pageRows.empty())
                ? std::min(kLargestPage, std::max(kFirstPage, cur.pageSize * 2))
                : std::max(kFirstPage, std::exchange(cur.carried, 0));
        // Rows of the last page keep their storage: strings are reused.
        cur.pageRows.clear();
        cur.pageNext = 0;
        cur.forward = forward;
        cur.pageVersion = c.version(table);
        cur.pageGeneration = c.generation();

        bool fromEnd = cur.fromEnd;
        // Inside a transaction on a server, the rows of an ascending read
        // stay in the page as read, for a position among them.
        cur.keepRows = c.readsAhead() && forward && !descending;
        cur.pageTransaction = c.transactions();
        // Where this page starts is noted before reading, because `after` moves on with each row;
        // positionAhead needs the page's own start.
        cur.pageFrom = cur.after;
        cur.pageFromRow = cur.afterRow;
        cur.pageFromInclusive = cur.inclusive;
        cur.pageFromStart = fromEnd;
        // Four statements per key: 1 and 2 read up and down from a position, 3 and 4 from an end
        // of the file. Number 0 is the plain fetch, and readWhole shares 1 and 3.
        int slot =
            detail::keyStatement(keySlot(d, cur.key), (ascending ? 1 : 2) + (fromEnd ? 2 : 0));
        detail::Statement& stmt =
            c.statement(id_.index, slot, [&] { return readSql(d, cur.key, ascending, fromEnd); });
        detail::Reset reset{stmt};
        int param = 1;
        if (!fromEnd) {
            // The bindings follow readSql: the key's fields in their order, then the row id. From
            // an end of the file there are none of these, and the limit is parameter 1.
            const auto& fields = keyFields(d, cur.key);
            for (std::size_t i = 0; i < fields.size(); ++i, ++param)
                detail::bindSlot(stmt, param, d.fields[static_cast<std::size_t>(fields[i])],
                                 cur.after[i]);
            // A fresh position includes the rows equal to it; after a read,
            // the row read is passed by its row id.
            stmt.bindInt(param++, cur.inclusive ? (ascending ? kMinRow : kMaxRow) : cur.afterRow);
        }
        stmt.bindInt(param, static_cast<std::int64_t>(cur.pageSize));
        detail::Step step = readRows(stmt, d, cur.pageRows, cur.page);
        if (step != detail::Step::Done) {
            if (step == detail::Step::Busy) {
                lastError_ = d.name + ": the file is locked by another user";
                return Result::Locked;
            }
            c.fail("Cannot read " + d.name +
                   (cur.key >= 0 ? " by " + d.keyName(cur.key) : std::string()));
        }
        // The buffer and the position stay at the last record read, so a previous() after the end
        // gives the record before that one.
        if (cur.pageRows.empty())
            return Result::End;
    }
    // The row is counted as used before it is taken, since without keepRows the swap leaves the
    // buffer's old values in it.
    std::size_t i = cur.pageNext++;
    takeRow(slots_, cur.page[i], cur.keepRows);
    current_ = cur.pageRows[i];
    partial_ = false;
    // The position is the row as read, whatever the caller writes into it.
    const auto& fields = keyFields(d, cur.key);
    // Noted from the row before the caller can change the buffer. A loop that alters key fields
    // and updates each record still goes on from where the record was read.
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
    // The values are bound straight from `slots`; these must stay unchanged until the statement is
    // done with them, which is why readEqual and readEqualAhead pass a copy.
    const auto& fields = d.keys[static_cast<std::size_t>(key)].fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        detail::bindSlot(stmt, static_cast<int>(i) + 1,
                         d.fields[static_cast<std::size_t>(fields[i])],
                         slots[static_cast<std::size_t>(fields[i])]);
}

// UPDATE of one field by row id: ?1 the value, ?2 the row id.
detail::Statement& fieldUpdate(const FileDecl& d, int file, int field) {
    // Statement ids past those of the keys and of row id order.
    const int id = detail::keyStatement(static_cast<int>(d.keys.size()) + 1, 0) + field;
    return connection().statement(file, id, [&] {
        return "UPDATE " + quoteId(d.table) + " SET " +
               quoteId(d.fields[static_cast<std::size_t>(field)].name) + "=? WHERE \"ROW_ID\"=?";
    });
}

// One statement for tryFetch and for conflictOf. Whoever runs it must have reset it before the
// other can, or a read would be cut short by a new binding.
detail::Statement& fetchStatement(const FileDecl& d, int file, int key) {
    return connection().statement(file, detail::keyStatement(key, 0),
                                  [&] { return fetchSql(d, key); });
}

}  // namespace

// Fetches by the buffer's own values of the key's fields: set them, then call. On Ok the whole
// buffer is replaced by the record; on NotFound the values asked for stay, ready to be inserted.
Result Buffer::tryFetch(KeyId key) {
    const FileDecl& d = decl();
    if (key.file != id_ || key.index < 0 || static_cast<std::size_t>(key.index) >= d.keys.size())
        throw DataError("The key is not a key of " + d.name);
    auto& c = connection();
    lastError_.clear();
    const KeyDecl& k = d.keys[static_cast<std::size_t>(key.index)];
    // Reading ahead needs a key whose values name one record and whose order is ascending, as the
    // >= of the statement and the comparisons assume.
    if (k.unique && !k.descending && c.readsAhead())
        return fetchAhead(key.index);
    detail::Statement& stmt = fetchStatement(d, id_.index, key.index);
    detail::Reset reset{stmt};
    bindKey(stmt, d, key.index, slots_);
    switch (stmt.step()) {
        case detail::Step::Row:
            current_ = stmt.intAt(0);
            partial_ = false;
            for (std::size_t i = 0; i < d.fields.size(); ++i)
                detail::readSlot(stmt, static_cast<int>(i) + 1, d.fields[i], slots_[i]);
            // Remembers the record's unique key values as stored, so that a later update that
            // leaves them alone can be sent without waiting.
            if (c.writesLater())
                noteStored(current_);
            return Result::Ok;
        case detail::Step::Done:
            return notFound(key.index);
        case detail::Step::Busy:
            lastError_ = d.name + ": the file is locked by another user";
            return Result::Locked;
        default:
            c.fail("Cannot read " + d.name + " by " + d.keyName(key.index));
    }
}

// Calls `row` once for each record equal to the buffer's key values, with the record in the
// buffer; the last one stays there. As the rows and the statement are shared, `row` must not start
// another readEqual on this buffer.
Result Buffer::readEqual(KeyId key, const std::function<void()>& row) {
    const FileDecl& d = decl();
    if (key.file != id_ || key.index < 0 || static_cast<std::size_t>(key.index) >= d.keys.size())
        throw DataError("The key is not a key of " + d.name);
    auto& c = connection();
    lastError_.clear();
    if (!d.keys[static_cast<std::size_t>(key.index)].descending && c.readsAhead())
        return readEqualAhead(key.index, row);
    detail::Statement& stmt =
        c.statement(id_.index, detail::keyStatement(key.index, detail::kEqualStatement),
                    [&] { return fetchSql(d, key.index, true); });
    detail::Reset reset{stmt};
    // Bound texts stay in use while the rows are read into the buffer.
    const std::vector<Slot> values = slots_;
    bindKey(stmt, d, key.index, values);
    detail::Step step;
    while ((step = stmt.step()) == detail::Step::Row) {
        current_ = stmt.intAt(0);
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            detail::readSlot(stmt, static_cast<int>(i) + 1, d.fields[i], slots_[i]);
        row();
    }
    if (step == detail::Step::Busy) {
        lastError_ = d.name + ": the file is locked by another user";
        return Result::Locked;
    }
    if (step != detail::Step::Done)
        c.fail("Cannot read " + d.name + " by " + d.keyName(key.index));
    // No equal record is no failure: the result is Ok and `row` was not called.
    return Result::Ok;
}

// Equal keys are read for one key after another in key order (the lines of
// invoice after invoice): one read serves those that follow.
Result Buffer::readEqualAhead(int key, const std::function<void()>& row) {
    const FileDecl& d = decl();
    auto& c = connection();
    const auto& fields = keyFields(d, key);
    EqualAhead& e = equal_;
    // A copy, because the rows are read into the buffer itself and would overwrite the key asked
    // for during the comparisons.
    const std::vector<Slot> asked = slots_;
    auto askedAt = [&](std::size_t k) -> const Slot& {
        return asked[static_cast<std::size_t>(fields[k])];
    };
    auto rowAt = [&](std::size_t i) {
        return [&, i](std::size_t k) -> const Slot& {
            return e.rows[i][static_cast<std::size_t>(fields[k])];
        };
    };
    // Row id 0 on both sides: equality here means equal key values.
    auto versus = [&](std::size_t i) { return compareTuples(d, fields, askedAt, 0, rowAt(i), 0); };
    int table = detail::tableOf(id_.index);
    bool valid = e.key == key && e.version == c.version(table) && e.generation == c.generation() &&
                 e.transaction == c.transactions();
    // The rows held start at `from`, so a key below it cannot be answered from them, while an
    // equal one can: rows are copied out and stay readable.
    bool onward = valid && compareTuples(
                               d, fields, askedAt, 0,
                               [&](std::size_t k) -> const Slot& { return e.from[k]; }, 0) >= 0;
    // The asked key's rows are all there when a greater key follows them.
    bool held = onward && (e.complete || (!e.ids.empty() && versus(e.ids.size() - 1) < 0));
    // Sixteen rows for a fresh start. Walking onward doubles the last size, up to 1024.
    std::size_t size = onward ? std::min<std::size_t>(kLargestAhead * 4, e.size * 2) : 16;
    // Reads from the asked key until its run is known to be whole. If 16 rows come back and the
    // last one still has the asked key, more may follow, so the read is repeated with 32, then 64,
    // until a greater key or the end of the file shows up.
    while (!held) {
        e.key = key;
        e.version = c.version(table);
        e.generation = c.generation();
        e.transaction = c.transactions();
        e.from.resize(fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k)
            e.from[k] = askedAt(k);
        e.size = size;
        e.ids.clear();
        detail::Statement& stmt =
            c.statement(id_.index, detail::keyStatement(key, detail::kEqualAhead),
                        [&] { return aheadSql(d, key, true); });
        detail::Reset reset{stmt};
        bindKey(stmt, d, key, asked);
        stmt.bindInt(static_cast<int>(fields.size()) + 1, static_cast<std::int64_t>(size));
        detail::Step step = readRows(stmt, d, e.ids, e.rows);
        if (step != detail::Step::Done) {
            // No key has the number -1, so the rows read before the failure will not be used by a
            // later call.
            e.key = -1;
            return readFailure(step, d, key, lastError_);
        }
        // Fewer rows than asked for means that the file has no more behind them.
        e.complete = e.ids.size() < size;
        held = e.complete || versus(e.ids.size() - 1) < 0;
        // One key's rows beyond what was asked for: ask for more.
        size *= 2;
    }
    // Finds the start of the run by binary search and stops at the first other key. If the key has
    // no records, the first row found is already a different one and the loop does not run.
    for (std::size_t i = firstNotAbove(e.ids.size(), versus); i < e.ids.size() && versus(i) == 0;
         ++i) {
        takeRow(slots_, e.rows[i], true);
        current_ = e.ids[i];
        row();
    }
    return Result::Ok;
}

// Builds the message from the buffer's values, so it has to be called while they are still those
// asked for. The buffer and current_ stay as they are.
Result Buffer::notFound(int key) {
    const FileDecl& d = decl();
    lastError_ = d.name + ": no record with " + d.keyName(key) + " " + keyValues(*this, key);
    // The file's one unique key holding no record with these values is what
    // lets an insert of them go without waiting.
    if (connection().writesLater() && uniqueKeys(id_.index).keys == 1)
        noteStored(0);
    return Result::NotFound;
}

// Fetches by a unique ascending key and guesses that the next keys asked for follow this one. It
// has three ways to answer: from a file held whole, from the rows read ahead, or by a new read
// whose size depends on how well the last guess did.
Result Buffer::fetchAhead(int key) {
    const FileDecl& d = decl();
    auto& c = connection();
    const auto& fields = keyFields(d, key);
    Ahead& w = ahead_;
    auto asked = [&](std::size_t k) -> const Slot& {
        return slots_[static_cast<std::size_t>(fields[k])];
    };
    auto before = [&](std::size_t k) -> const Slot& { return w.asked[k]; };
    auto versus = [&](std::size_t i) {
        return compareTuples(
            d, fields, asked, 0,
            [&](std::size_t k) -> const Slot& {
                // A file held whole is packed, so its key values are kept unpacked beside it; a
                // search would otherwise unpack each row it compares.
                return w.whole ? w.keys[i][k] : w.rows[i][static_cast<std::size_t>(fields[k])];
            },
            0);
    };
    // The row at `i` answers: found when it holds the key asked for. Rows
    // of a whole file may be asked for again: they are unpacked, not taken.
    auto answer = [&](std::size_t i) {
        // The key is noted whether or not it is found. The next call compares with it to see if
        // the walk goes onward, and writeLater uses it to tell whether a write touches the rows
        // still ahead.
        w.asked.resize(fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k)
            w.asked[k] = asked(k);
        if (i < w.ids.size() && versus(i) == 0) {
            if (w.whole)
                unpackRow(d, w.packed[i], slots_);
            else
                takeRow(slots_, w.rows[i], false);
            current_ = w.ids[i];
            // The row was swapped into the buffer and is no longer in the list; asking for the
            // same key again leads to a new read.
            w.next = i + 1;
            if (c.writesLater())
                noteStored(current_);
            return Result::Ok;
        }
        // The row at i, if there is one, has a greater key and has not been given out, so it stays
        // next in line.
        w.next = i;
        return notFound(key);
    };

    int table = detail::tableOf(id_.index);
    bool valid = w.key == key && w.version == c.version(table) && w.generation == c.generation() &&
                 w.transaction == c.transactions();
    if (valid && w.whole) {
        return answer(firstNotAbove(w.ids.size(), versus));
    }
    // Strictly above the last key asked for, since the rows up to that one are passed or given
    // away.
    bool onward = valid && compareTuples(d, fields, asked, 0, before, 0) > 0;
    if (onward) {
        // A plain scan from the last place is enough: a walk in key order usually moves a row or
        // two.
        std::size_t i = w.next;
        while (i < w.ids.size() && versus(i) > 0)
            ++i;
        // A row at or above the key settles the question even without a match, because the rows
        // are consecutive in the key. With none left, only a list that reaches the end of the file
        // can say that the record is missing.
        if (i < w.ids.size() || w.complete) {
            ++w.served;
            return answer(i);
        }
    }
    // Walking the key onward through what was read: read more at a time;
    // anything else reads as little as a plain fetch. Fetching all over a
    // file that does not change: read it whole, when it is small.
    w.misses = valid ? w.misses + (onward ? 0 : 1) : 0;
    std::size_t wholeRows = kWholeCells / std::max<std::size_t>(1, d.fields.size());
    // Tested for equality so that it happens once: a file found too large pushes the count past
    // the mark, and later misses only move it further away.
    bool whole = w.misses == kWholeAfter;
    // Onward reads grow 1, 2, 4 and so on up to 256 as long as rows read ahead get used. If none
    // of the last batch was, the size is halved, 8 to 4, and a jump elsewhere goes back to one
    // row.
    w.size = whole                         ? wholeRows + 1
             : !onward                     ? 1
             : w.served > 0 || w.size == 1 ? std::min(kLargestAhead, w.size * 2)
                                           : std::max<std::size_t>(1, w.size / 2);
    w.key = key;
    w.served = 0;
    w.version = c.version(table);
    w.generation = c.generation();
    w.transaction = c.transactions();
    // The ids are emptied but w.rows is kept, for its strings; the ids say how many of those rows
    // count.
    w.ids.clear();
    w.whole = false;
    w.packed.clear();
    w.keys.clear();
    if (whole) {
        if (!readWhole(key, wholeRows)) {
            // Too large to hold: fetched as before, and not tried again.
            ++w.misses;
            w.complete = false;
        }
        // Calls itself once more, now either with the whole file at hand or with the miss count
        // past the mark. After a failed read the key is -1, the count starts at zero, and the
        // plain read reports its own outcome.
        return fetchAhead(key);
    }
    detail::Statement& stmt = c.statement(id_.index, detail::keyStatement(key, detail::kFetchAhead),
                                          [&] { return aheadSql(d, key); });
    detail::Reset reset{stmt};
    bindKey(stmt, d, key, slots_);
    stmt.bindInt(static_cast<int>(fields.size()) + 1, static_cast<std::int64_t>(w.size));
    detail::Step step = readRows(stmt, d, w.ids, w.rows);
    if (step != detail::Step::Done) {
        w.key = -1;
        return readFailure(step, d, key, lastError_);
    }
    w.complete = w.ids.size() < w.size;
    // The statement starts at the key asked for, so the first row is that record or the next
    // greater one.
    return answer(0);
}

// Reads the file in key order, packed, into ahead_, and tells whether it could be kept. On false
// the lists are empty again, so that no part of a file passes for the whole.
bool Buffer::readWhole(int key, std::size_t most) {
    const FileDecl& d = decl();
    auto& c = connection();
    const auto& fields = keyFields(d, key);
    Ahead& w = ahead_;
    // In pages, so that the server's reply for the whole file is never
    // held at once beside the rows packed.
    std::vector<std::int64_t> ids;
    std::vector<std::vector<Slot>> page;
    std::string packed;
    for (bool first = true;; first = false) {
        detail::Statement& stmt =
            c.statement(id_.index, detail::keyStatement(keySlot(d, key), first ? 3 : 1),
                        [&] { return readSql(d, key, true, first); });
        detail::Reset reset{stmt};
        int param = 1;
        if (!first) {
            // The next page starts behind the last row kept. Its key values come from w.keys,
            // which does not change until the page has been read.
            const std::vector<Slot>& last = w.keys.back();
            for (std::size_t k = 0; k < fields.size(); ++k, ++param)
                detail::bindSlot(stmt, param, d.fields[static_cast<std::size_t>(fields[k])],
                                 last[k]);
            stmt.bindInt(param++, w.ids.back());
        }
        stmt.bindInt(param, static_cast<std::int64_t>(kWholePage));
        ids.clear();
        detail::Step step = readRows(stmt, d, ids, page);
        if (step != detail::Step::Done) {
            w.ids.clear();
            w.packed.clear();
            w.keys.clear();
            w.key = -1;
            // Sets the error text for a lock or throws. The caller goes on with a plain fetch in
            // the first case.
            readFailure(step, d, key, lastError_);
            return false;
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            packRow(d, page[i], packed);
            w.packed.push_back(packed);
            std::vector<Slot>& values = w.keys.emplace_back(fields.size());
            for (std::size_t k = 0; k < fields.size(); ++k)
                values[k] = page[i][static_cast<std::size_t>(fields[k])];
            w.ids.push_back(ids[i]);
        }
        // Tested after each page, so a file that is too large is given up at most a page beyond
        // the limit, not read to its end.
        if (w.ids.size() > most) {
            w.ids.clear();
            w.packed.clear();
            w.keys.clear();
            return false;
        }
        // A short page is the last one. When the row count is an exact multiple of the page size,
        // one more, empty page ends the loop.
        if (ids.size() < kWholePage)
            break;
    }
    w.whole = true;
    w.complete = true;
    return true;
}

// Notes what the store is known to hold just now: the record `row` with the buffer's unique key
// values, or with row 0 that no record has them. Version, generation and transaction are noted
// too, so the knowledge ends with the next change.
void Buffer::noteStored(std::int64_t row) {
    auto& c = connection();
    const UniqueKeys& u = uniqueKeys(id_.index);
    stored_.known = true;
    stored_.row = row;
    stored_.version = c.version(detail::tableOf(id_.index));
    stored_.generation = c.generation();
    stored_.transaction = c.transactions();
    stored_.unique.resize(u.fields.size());
    for (std::size_t i = 0; i < u.fields.size(); ++i)
        stored_.unique[i] = slots_[static_cast<std::size_t>(u.fields[i])];
}

// Whether writing the buffer now cannot meet a unique key or a missing
// record, unless another program changed the file meanwhile.
bool Buffer::foreseen(bool inserting) const {
    const FileDecl& d = decl();
    const UniqueKeys& u = uniqueKeys(id_.index);
    // With no unique key an insert has nothing to conflict with, so nothing needs to be known
    // beforehand.
    if (inserting && u.keys == 0)
        return true;
    auto& c = connection();
    // An insert needs the note of a record not found, row 0; an update needs the note of the very
    // record that is current.
    if (!stored_.known || stored_.version != c.version(detail::tableOf(id_.index)) ||
        stored_.generation != c.generation() || stored_.transaction != c.transactions() ||
        stored_.row != (inserting ? 0 : current_))
        return false;
    // For an insert these are the values found missing, for an update those the row already holds.
    // One changed field and the outcome is open, so the write has to wait for its answer.
    for (std::size_t i = 0; i < u.fields.size(); ++i) {
        auto f = static_cast<std::size_t>(u.fields[i]);
        if (!sameSlot(d.fields[f], slots_[f], stored_.unique[i]))
            return false;
    }
    return true;
}

namespace {

// Which unique key another record holds the buffer's values of, with the
// values, for the message; empty when none does.
std::string conflictOf(Buffer& buffer, std::int64_t ownRow) {
    // Fetches by each unique key in turn with the buffer's values. A hit on ownRow is the record
    // being written and no conflict; an insert passes 0, as it has no row yet.
    const FileDecl& d = buffer.decl();
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
        if (!d.keys[k].unique)
            continue;
        std::string values = keyValues(buffer, static_cast<int>(k));
        // Fetch on a copy so that the buffer keeps the caller's values.
        detail::Statement& stmt = fetchStatement(d, buffer.id().index, static_cast<int>(k));
        detail::Reset reset{stmt};
        bindKey(stmt, d, static_cast<int>(k), buffer.slots());
        if (stmt.step() == detail::Step::Row && stmt.intAt(0) != ownRow)
            return d.name + ": " + d.keyName(static_cast<int>(k)) + " already holds " + values;
    }
    return {};
}

// The other record may be gone when it is looked for, or be out of sight, so there is a general
// message to fall back on.
std::string duplicateMessage(Buffer& buffer, std::int64_t ownRow) {
    std::string conflict = conflictOf(buffer, ownRow);
    return conflict.empty() ? buffer.decl().name + ": a unique key already holds these values"
                            : conflict;
}

// Runs a write statement, bound; Ok with the rows it changed in `changed`.
Result write(Buffer& buffer, detail::Statement& stmt, const char* what, std::string& error,
             std::int64_t ownRow, std::int64_t* inserted, std::int64_t& changed) {
    // Expects the statement bound. `changed` and `inserted` are set on Ok alone, and Ok does not
    // mean that a row was changed: callers test the count for a skipped write.
    const FileDecl& d = buffer.decl();
    auto& c = connection();
    detail::Step step;
    {
        // Lives in a block of its own so that the statement is reset before duplicateMessage runs
        // other statements on the connection.
        detail::Reset reset{stmt};
        step = stmt.step();
        // An insert may return its new row id as a row, so Row is as much a success here as Done.
        if (step == detail::Step::Row || step == detail::Step::Done) {
            changed = stmt.changes();
            if (inserted)
                *inserted = stmt.insertedRow();
            // Raises the table's version, which makes pages and rows read ahead stale in the
            // buffers that compare it.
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

// The record a write sent later names when it fails: its first unique key's
// values, or its row id.
std::string Buffer::recordNamed(std::int64_t row) const {
    // The values are taken from the buffer as it is now; callers must ask before it is filled with
    // another record.
    const FileDecl& d = decl();
    for (std::size_t k = 0; k < d.keys.size(); ++k) {
        if (!d.keys[k].unique)
            continue;
        return d.name + " with " + d.keyName(static_cast<int>(k)) + " " +
               keyValues(*this, static_cast<int>(k));
    }
    return d.name + " (row " + std::to_string(row) + ")";
}

// Sends a write without waiting for its outcome, which is why the callers first have foreseen()
// rule out a conflict. A result other than Ok means that it was not sent, and insert and rewrite
// then go the direct way.
Result Buffer::writeLater(bool inserting, int field) {
    const FileDecl& d = decl();
    auto& c = connection();
    int table = detail::tableOf(id_.index);
    // The id is reserved before the insert is sent, so the new record can be current at once.
    std::int64_t row = inserting ? c.reserveRowId(d) : current_;
    // The text is made now because a failure shows up later, when the buffer may hold another
    // record.
    std::string what =
        std::string(inserting ? "Cannot add the record of " : "Cannot write the record of ") +
        recordNamed(row);
    // Has to be asked before the version is raised below, as pageCurrent compares versions.
    bool keepPage = !inserting && pageCurrent() && pageSurvivesRewrite();
    if (field >= 0) {
        detail::Statement& stmt = fieldUpdate(d, id_.index, field);
        detail::Reset reset{stmt};
        detail::bindSlot(stmt, 1, d.fields[static_cast<std::size_t>(field)],
                         slots_[static_cast<std::size_t>(field)]);
        stmt.bindInt(2, row);
        if (!stmt.stepFieldLater(std::move(what), d, field))
            return Result::NotFound;
    } else {
        // The update goes without the conflict test: foreseen() has found the unique key values
        // unchanged.
        detail::Statement& stmt = inserting ? c.statement(id_.index, detail::kInsertWithRow,
                                                          [&] { return insertWithRowSql(d); })
                                            : c.statement(id_.index, detail::kUpdateLater,
                                                          [&] { return updateSql(d, false); });
        detail::Reset reset{stmt};
        // An insert has its row id in front and the fields from parameter 2, an update the fields
        // from 1 and the row id behind them.
        int first = inserting ? 2 : 1;
        if (inserting)
            stmt.bindInt(1, row);
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            detail::bindSlot(stmt, static_cast<int>(i) + first, d.fields[i], slots_[i]);
        if (!inserting)
            stmt.bindInt(static_cast<int>(d.fields.size()) + 1, row);
        if (!stmt.stepLater(std::move(what), d, inserting))
            return Result::NotFound;
    }
    // The version before the write tells whether the rows read ahead were still good up to now.
    // Rows already stale must not be made valid again.
    std::uint64_t before = c.version(table);
    c.touch(table);
    if (keepPage)
        cursor_.pageVersion = c.version(table);
    // The records read ahead stay as they are when this one is not among
    // them: at or before the last key asked for.
    Ahead& w = ahead_;
    if (w.key >= 0 && !w.whole && w.version == before && !w.asked.empty()) {
        // With 30 as the last key asked for and 40 and 50 still held, writing record 30 or adding
        // 25 leaves them right, so they get the new version. Adding 35 does not: it would be
        // missing between them, and the rows stay stale.
        const auto& fields = keyFields(d, w.key);
        if (compareTuples(
                d, fields,
                [&](std::size_t k) -> const Slot& {
                    return slots_[static_cast<std::size_t>(fields[k])];
                },
                0, [&](std::size_t k) -> const Slot& { return w.asked[k]; }, 0) <= 0)
            w.version = c.version(table);
    }
    current_ = row;
    // Must come after the version was raised: noted with the old one, the knowledge would be out
    // of date at once and the next update of this record would have to wait.
    noteStored(row);
    return Result::Ok;
}

// Adds the buffer as a new record and makes it current. On a failure current_ and the values stay
// as they were, so that the caller can correct a field and try again.
Result Buffer::insert() {
    const FileDecl& d = decl();
    refuseIfPartial("add");
    auto& c = connection();
    lastError_.clear();
    // If the insert cannot be sent ahead, for whatever reason, the direct insert below does the
    // work and gives the answer.
    if (c.writesLater() && foreseen(true) && writeLater(true) == Result::Ok)
        return Result::Ok;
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
    return rewrite(-1);
}

// Writes one field of the current record and leaves the others in the store as they are, even
// where the buffer has been changed.
Result Buffer::updateField(FieldId field) {
    const FileDecl& d = decl();
    if (field.file != id_ || field.index < 0 ||
        static_cast<std::size_t>(field.index) >= d.fields.size())
        throw DataError("The field is not a field of " + d.name);
    // A unique key's field goes with the whole record: that write keeps a
    // conflict from failing the statement where that ends the transaction.
    for (const KeyDecl& key : d.keys) {
        if (key.unique &&
            std::find(key.fields.begin(), key.fields.end(), field.index) != key.fields.end())
            return rewrite(-1);
    }
    return rewrite(field.index);
}

// Writes the current record back: the whole of it for field -1, else that one field. It tells
// apart a conflict with another record and a record that is no longer there.
Result Buffer::rewrite(int field) {
    const FileDecl& d = decl();
    refuseIfPartial("write");
    lastError_.clear();
    if (current_ == 0) {
        lastError_ = d.name + ": no current record to write back";
        return Result::NotFound;
    }
    auto& c = connection();
    if (c.writesLater() && foreseen(false) && writeLater(false, field) == Result::Ok)
        return Result::Ok;
    detail::Statement* stmt = nullptr;
    if (field < 0) {
        stmt = &c.statement(id_.index, detail::kUpdate, [&] { return updateSql(d); });
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            detail::bindSlot(*stmt, static_cast<int>(i) + 1, d.fields[i], slots_[i]);
        stmt->bindInt(static_cast<int>(d.fields.size()) + 1, current_);
    } else {
        stmt = &fieldUpdate(d, id_.index, field);
        detail::bindSlot(*stmt, 1, d.fields[static_cast<std::size_t>(field)],
                         slots_[static_cast<std::size_t>(field)]);
        stmt->bindInt(2, current_);
    }
    // Decided before the write, which raises the version that pageCurrent compares.
    bool keepPage = pageCurrent() && pageSurvivesRewrite();
    std::int64_t changed = 0;
    Result r = write(*this, *stmt, "write", lastError_, current_, nullptr, changed);
    // Rewriting the row just read leaves the rows read ahead as they are;
    // the page stays unless the row moved into it (it must be met again).
    if (r == Result::Ok && changed > 0 && keepPage)
        cursor_.pageVersion = c.version(detail::tableOf(id_.index));
    // The statement ran but changed nothing, for one of two reasons: the guard in updateSql held
    // it back, or the row does not exist any more. Looking for the conflicting record tells which.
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

// The page read ahead is valid and continues from the current record.
bool Buffer::pageCurrent() const {
    // current_ has to be the row last read by next() or previous(). A fetch or an insert in
    // between makes another record current, whose old place in the page is not known.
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
    // Only to be asked after pageCurrent, which ensures that there is a page with rows left. Say
    // the record was read at 20 and the page goes on to 50: rewritten to 10 or 60 it leaves the
    // page right, rewritten to 25 it belongs between rows already read, so the page has to go.
    const Cursor& cur = cursor_;
    const FileDecl& d = decl();
    const auto& fields = keyFields(d, cur.key);
    bool descending = cur.key >= 0 && d.keys[static_cast<std::size_t>(cur.key)].descending;
    // Turns the comparisons around when the walk goes through falling values, so that "behind" and
    // "past" keep their meaning.
    int order = cur.forward != descending ? 1 : -1;
    auto now = [&](std::size_t k) -> const Slot& {
        return slots_[static_cast<std::size_t>(fields[k])];
    };
    auto read = [&](std::size_t k) -> const Slot& { return cur.after[k]; };
    // Found by the count of row ids, as the storage may be longer than the page. The row still has
    // its own values, since rows are left to read and this is the last of them.
    const auto& lastRow = cur.page[cur.pageRows.size() - 1];
    auto last = [&](std::size_t k) -> const Slot& {
        return lastRow[static_cast<std::size_t>(fields[k])];
    };
    if (order * compareTuples(d, fields, now, current_, read, cur.afterRow) <= 0)
        return true;
    return order * compareTuples(d, fields, now, current_, last, cur.pageRows.back()) > 0;
}

// The key must be unique because the merge rests on one record at most having the values: ON
// CONFLICT works by a unique key, and mergeByFetch adds into the one record it finds.
void Buffer::refuseMergeBy(KeyId key) const {
    const FileDecl& d = decl();
    if (key.file != id_ || key.index < 0 || static_cast<std::size_t>(key.index) >= d.keys.size() ||
        !d.keys[static_cast<std::size_t>(key.index)].unique)
        throw DataError("A merge into " + d.name + " is by one of its unique keys");
    refuseIfPartial("add");
}

// Like merge, but sent without waiting where the connection allows it. Written then means no more
// than sent; whether a record was over the limit, or a merge failed, is learnt from mergesSent.
Buffer::Merge Buffer::mergeLater(KeyId key, std::int64_t limit, std::span<const FieldId> fields) {
    auto& c = connection();
    if (!c.writesLater())
        return merge(key, limit, fields);
    refuseMergeBy(key);
    const std::vector<int>& adding = addedFields(key, fields);
    const FileDecl& d = decl();
    lastError_.clear();
    // It is not known which row takes the amounts, so there is no current record afterwards, as
    // with the other merges.
    current_ = 0;
    bool sent = false;
    {
        detail::Statement& stmt = boundMerge(*this, key, limit, &adding);
        detail::Reset reset{stmt};
        // The message is passed as a function, so its text is put together only if it is called
        // for.
        sent = stmt.mergeLater([&] { return "Cannot add into the record of " + recordNamed(0); }, d,
                               key.index, adding);
    }
    if (!sent)
        return merge(key, limit, fields);
    c.touch(detail::tableOf(id_.index));
    return Merge::Written;
}

// The answer for merges sent earlier. A failure arrives as an exception and is turned into Refused
// with its message, the form in which merge itself reports one.
Buffer::Merge Buffer::mergesSent() {
    lastError_.clear();
    try {
        return connection().mergesOverLimit() ? Merge::OverLimit : Merge::Written;
    } catch (const DataError& error) {
        lastError_ = error.what();
        return Merge::Refused;
    }
}

// Adds the buffer's amounts to the record with its key values, or inserts the buffer if there is
// none. The buffer keeps the caller's values and has no current record afterwards.
Buffer::Merge Buffer::merge(KeyId key, std::int64_t limit) {
    refuseMergeBy(key);
    auto& c = connection();
    lastError_.clear();
    current_ = 0;
    if (!c.mergesOnConflict())
        return mergeByFetch(key, limit);
    detail::Statement& stmt = boundMerge(*this, key, limit);
    std::int64_t changed = 0;
    if (write(*this, stmt, "add", lastError_, 0, nullptr, changed) != Result::Ok)
        return Merge::Refused;
    // An insert and an addition each change one row. Zero is left for the case where the WHERE of
    // the statement held the addition back.
    return changed > 0 ? Merge::Written : Merge::OverLimit;
}

Buffer::Merge Buffer::merge(KeyId key, std::int64_t limit, std::span<const FieldId> fields) {
    const FileDecl& d = decl();
    refuseMergeBy(key);
    const std::vector<int>& adding = addedFields(key, fields);
    auto& c = connection();
    lastError_.clear();
    current_ = 0;
    if (!c.mergesOnConflict())
        return mergeByFetch(key, limit, &adding);
    const int id = mergeShapeId(d, id_.index, key.index, adding);
    // Owns a statement prepared for this one call, when no place is left for its shape; `stmt`
    // refers into it, so it has to live to the end of the function.
    std::unique_ptr<detail::Statement> once;
    detail::Statement& stmt =
        id >= 0 ? c.statement(id_.index, id, [&] { return mergeSql(d, key.index, adding); })
                : *(once = c.prepare(mergeSql(d, key.index, adding)));
    // Counts through in the order of the statement's columns: the key's fields, the fields added
    // to, then the limit.
    int param = 0;
    for (int f : d.keys[static_cast<std::size_t>(key.index)].fields)
        detail::bindSlot(stmt, ++param, d.fields[static_cast<std::size_t>(f)],
                         slots_[static_cast<std::size_t>(f)]);
    for (int f : adding)
        detail::bindSlot(stmt, ++param, d.fields[static_cast<std::size_t>(f)],
                         slots_[static_cast<std::size_t>(f)]);
    stmt.bindInt(param + 1, limit);
    std::int64_t changed = 0;
    if (write(*this, stmt, "add", lastError_, 0, nullptr, changed) != Result::Ok)
        return Merge::Refused;
    return changed > 0 ? Merge::Written : Merge::OverLimit;
}

// Checks the fields and returns them as sorted indexes. The list belongs to the thread and is
// overwritten by the next call, so the reference must not be kept beyond the merge at hand.
const std::vector<int>& Buffer::addedFields(KeyId key, std::span<const FieldId> fields) const {
    const FileDecl& d = decl();
    // Kept from call to call: a posting merges record after record.
    thread_local std::vector<int> adding;
    adding.clear();
    for (FieldId f : fields) {
        if (f.file != id_ || f.index < 0 || static_cast<std::size_t>(f.index) >= d.fields.size() ||
            !detail::mergeAdds(d, key.index, static_cast<std::size_t>(f.index)))
            throw DataError("A merge into " + d.name + " adds into decimals outside its key");
        adding.push_back(f.index);
    }
    // Sorted, because mergeByFetch searches it by halves and a shape is found by equal lists:
    // fields given as 7, 3, 7 become 3, 7. A repeated field would also put the same column into
    // the statement twice.
    std::sort(adding.begin(), adding.end());
    adding.erase(std::unique(adding.begin(), adding.end()), adding.end());
    return adding;
}

// The merge for a store without ON CONFLICT: fetch, test the limit, add, write back. It has to
// give the same results as the single statement, down to the buffer's state afterwards.
Buffer::Merge Buffer::mergeByFetch(KeyId key, std::int64_t limit, const std::vector<int>* only) {
    const FileDecl& d = decl();
    // Set aside because the fetch overwrites the buffer with the stored record. The copy supplies
    // the amounts to add and is swapped back at the end.
    std::vector<Slot> adding = slots_;
    auto adds = [&](std::size_t i) {
        return only ? std::binary_search(only->begin(), only->end(), static_cast<int>(i))
                    : detail::mergeAdds(d, key.index, i);
    };
    Merge merged = Merge::Written;
    Result found = tryFetch(key);
    if (found == Result::NotFound) {
        lastError_.clear();
        if (only) {
            // A new record of the key and the fields added alone.
            const auto& keyFields = d.keys[static_cast<std::size_t>(key.index)].fields;
            const auto& initial = initialSlots(id_.index);
            // The buffer may hold values in other fields that the caller did not ask to merge;
            // they go back to their initial values so that they do not get into the new record.
            for (std::size_t i = 0; i < slots_.size(); ++i)
                if (!adds(i) && std::find(keyFields.begin(), keyFields.end(),
                                          static_cast<int>(i)) == keyFields.end())
                    slots_[i] = initial[i];
        }
        if (insert() != Result::Ok)
            merged = Merge::Refused;
    } else if (found != Result::Ok) {
        merged = Merge::Refused;
    } else {
        // Tests the stored amounts before anything is added, as the statement does. With a limit
        // of 100 a stored -150 is over it and the record stays as it is.
        for (std::size_t i = 0; i < d.fields.size() && merged == Merge::Written; ++i) {
            if (adds(i) && magnitude(slots_[i].number) > limit)
                merged = Merge::OverLimit;
        }
        if (merged == Merge::Written) {
            for (std::size_t i = 0; i < d.fields.size(); ++i) {
                if (adds(i))
                    slots_[i].number += adding[i].number;
            }
            if (update() != Result::Ok)
                merged = Merge::Refused;
        }
    }
    // The caller's values, as after the one-statement merge.
    slots_.swap(adding);
    // The fetch or insert has made a record current, but the buffer holds the caller's amounts
    // again; an update now would write these over the sums.
    current_ = 0;
    return merged;
}

// Deletes the current record by its row id. The buffer keeps the values, so they can still be
// shown or inserted again, but there is no current record afterwards.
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
        // The statement succeeded without finding the row. current_ is cleared in this case as
        // well, since it names nothing any more.
        if (changed == 0) {
            lastError_ = d.name + ": the record read was deleted meanwhile";
            return Result::NotFound;
        }
    }
    return r;
}

namespace {

// Both lists are indexed by file. Buffers are made on first use, so an entry may be null; the
// counts say how many opens are outstanding in this thread.
struct ThreadBuffers {
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<int> openCounts;
};

// One set per thread, sized on the first call. No lock is needed, as a thread reaches just its own
// buffers and counts.
ThreadBuffers& threadBuffers() {
    thread_local ThreadBuffers t;
    if (t.buffers.empty()) {
        t.buffers.resize(files().size());
        t.openCounts.assign(files().size(), 0);
    }
    return t;
}

}  // namespace

// The thread's one shared buffer of a file: callers on the same thread see each other's values and
// position. The reference stays good until the thread ends, since the buffer is held by pointer.
Buffer& buffer(FileId f) {
    decl(f);
    auto& t = threadBuffers();
    auto& slot = t.buffers[static_cast<std::size_t>(f.index)];
    if (!slot)
        slot = std::make_unique<Buffer>(f);
    return *slot;
}

// Counts the file and those one relation away as open. With relations A-B and B-C, opening A opens
// A and B but not C.
void FileUse::open(FileId f) {
    decl(f);
    // Makes sure of the thread's connection first: if that throws, nothing has been counted yet
    // and there is nothing to take back.
    connection();
    auto& t = threadBuffers();
    ++t.openCounts[static_cast<std::size_t>(f.index)];
    opened_.push_back(f);
    for (const RelationDecl& r : relations()) {
        if (r.file == f.index || r.related == f.index) {
            int other = r.file == f.index ? r.related : r.file;
            // A related file that this object already has open is not counted again. What is
            // pushed to opened_ and what is counted must match one for one, because closeAll takes
            // back one count per entry.
            if (std::find(opened_.begin(), opened_.end(), FileId{other}) != opened_.end())
                continue;
            ++t.openCounts[static_cast<std::size_t>(other)];
            opened_.push_back(FileId{other});
        }
    }
}

// Opens the one file without its relations. It is recorded in the same list, so closeAll undoes it
// like the others.
void FileUse::use(FileId f) {
    decl(f);
    connection();
    ++threadBuffers().openCounts[static_cast<std::size_t>(f.index)];
    opened_.push_back(f);
}

// Takes back just the counts this object added; files that another FileUse on the thread has open
// stay open. The list is emptied, so a second call does nothing.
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
    // An open transaction still needs the connection, so it stays when the last file is closed
    // inside one.
    if (!anyOpen && transactionDepth() == 0)
        closeThreadConnection();
}

// Counts the opens of the calling thread; what other threads have open does not show here.
int openCount(FileId f) {
    decl(f);
    return threadBuffers().openCounts[static_cast<std::size_t>(f.index)];
}

}  // namespace sa::data
