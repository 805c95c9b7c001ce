#pragma once
// Record buffers, keys and key-order reads: the operations procedures call on
// the data files, per thread.
//
// Each thread has its own buffer of every file (and its own connection), so
// a report on its own thread never sees the panel's buffers. Names are
// resolved once into ids; access by id is an index into the buffer:
//
//     static const data::FieldId READY = data::field("INH:READY");
//     static const data::FieldId SAUPDATED = data::field("INH:SAUPDATED");
//     static const data::KeyId BY_POSTED = data::key("INH:SAUPDATED_KEY");
//     data::Buffer& inh = data::buffer(BY_POSTED.file);
//     inh.clear();
//     inh.setByte(READY, 1);
//     inh.position(BY_POSTED);
//     while (inh.next() == data::Result::Ok) { ...; inh.setByte(SAUPDATED, 1); inh.update(); }
//
// Reads go in key order as keyset reads: positioned at the buffer's key
// values, each Next continues after the row as it was read (its key values
// and row id), not as the caller may have rewritten it. A row rewritten so
// that it moves ahead in the key is met again later; rows sharing a key value
// are all read, in row id order. Rows are fetched a page ahead; a write
// through any buffer of the same thread makes the next read fetch afresh, so
// the thread always reads its own writes (rewriting the record just read
// keeps the buffer's page, unless the record moved into the rows read ahead). Writes of other
// threads or programs are seen from the next page on.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/schema.h"
#include "platform/core/date.h"
#include "platform/core/decimal.h"

namespace sa::data {

// Ids into files(): cheap to copy and compare; resolve them once (statics).
struct FileId {
    int index = -1;
    friend bool operator==(FileId, FileId) = default;
};
struct FieldId {
    FileId file;
    int index = -1;
    friend bool operator==(FieldId, FieldId) = default;
};
struct KeyId {
    FileId file;
    int index = -1;
    friend bool operator==(KeyId, KeyId) = default;
};

// Resolve names; each throws DataError naming the unknown name.
FileId file(std::string_view name);            // "ANALYSIS", "CUSALIAS" or a prefix "ANS"
FieldId field(std::string_view prefixedName);  // "ANS:EOY", "CSA:CUSNO"
KeyId key(std::string_view prefixedName);      // "ANS:ANALYSIS_KEY"
const FileDecl& decl(FileId file);             // throws DataError for an invalid id

// Outcomes a caller expects and handles; 0 (Ok) is success as in the suite.
enum class Result : int {
    Ok = 0,
    End,        // Next/Previous: no more records in that direction
    NotFound,   // TryFetch: no record with that key; Update/Delete: no current record
                // (none read yet, or it was deleted meanwhile)
    Duplicate,  // Insert/Update: a unique key already holds these values
    Locked,     // another connection held the lock longer than the wait time
};
const char* resultName(Result result);  // "Ok", "End", ...

// One file's record buffer on one thread. Obtained from buffer(); lives as
// long as the thread. Not shared between threads. A Buffer may also be made
// on its own (Buffer scratch(file)): a private buffer with its own position,
// on the calling thread's connection, used only on that thread.
class Buffer {
  public:
    FileId id() const { return id_; }
    const FileDecl& decl() const { return *decl_; }

    // Every field blank or zero (a field with a declared initial value takes
    // it: `SHD:DOCTYPE` "I"). Forgets the current record and the position.
    void clear();

    // Typed access. The field must belong to this buffer's file, and get/set
    // must match its type; otherwise DataError (a mistake in the caller).
    // Strings come back without trailing blanks ("" when blank); the view is
    // valid until the buffer next changes (a set, a read, clear).
    std::string_view text(FieldId field) const;
    Decimal decimal(FieldId field) const;      // scale = the field's places
    std::int32_t number(FieldId field) const;  // Long
    DayNumber date(FieldId field) const;       // 0 = no date
    std::uint8_t byteValue(FieldId field) const;
    // The exact sum of Decimal fields (a measure's twelve buckets), each
    // checked as decimal() checks it; 0 for none.
    Decimal sum(std::span<const FieldId> fields) const;

    // Trailing blanks are dropped; a text longer than the field (in
    // characters) throws FieldValueError naming the field ("CUS:NAME").
    void setText(FieldId field, std::string_view value);
    // Rounds half away from zero to the field's places; a value that does not
    // fit its digits throws FieldValueError naming the field; nothing wraps.
    void setDecimal(FieldId field, const Decimal& value);
    // Long and Date take any value in 32 bits, Byte 0..255; others throw
    // FieldValueError naming the field.
    void setNumber(FieldId field, std::int64_t value);
    void setDate(FieldId field, DayNumber value);
    void setByte(FieldId field, std::int64_t value);

    // By field name ("EOY" or "ANS:EOY"): resolves the name on every call, so
    // keep these out of loops. Unknown names throw DataError.
    FieldId fieldId(std::string_view name) const;
    KeyId keyId(std::string_view name) const;

    // The field in the import/export text form ("-1234.56", "2025-06-30",
    // "" for no date, strings as stored) and back. fromText throws
    // FieldValueError naming the field for a value it refuses: a text too
    // long, a date that does not exist, a number with more places than the
    // field has or too large for it (never rounded), a number that is not one.
    std::string toText(int field) const;
    void fromText(int field, std::string_view value);

    // Position a key-order read at the key values now in the buffer (cleared
    // fields count as blank or 0): the next Next returns the first record at
    // or after that position in the key's order, the next Previous the last
    // one at or before it. A position, not a filter: the read runs on to the
    // end of the file. For a descending key "after" means smaller. The
    // buffer's values are copied now; later changes to them do not move it.
    void position(KeyId key);
    // Read the next / previous record in the positioned order into the
    // buffer; it becomes the current record. End when there is none (the
    // buffer keeps its values). Without a position, reads by the file's
    // primary key (FileDecl::primaryKey; row id order when it has none) from
    // the start / the end.
    Result next();
    Result previous();

    // Reads the record whose key fields equal those in the buffer (the first
    // in row id order when the key is not unique) and makes it current.
    // NotFound leaves the buffer as it was. Does not move the read position.
    // Inside a transaction, on a server, a fetch by an ascending unique key
    // reads the records after it too, and the next fetches further along the
    // key are answered from them while no other buffer of the thread writes
    // the file (they see the company as that read did).
    Result tryFetch(KeyId key);

    // Reads each record whose key fields equal those in the buffer, in row
    // id order, into the buffer, and calls `row` with it current: one read
    // for all, which `row` must not disturb by reading or writing this file.
    // Does not move the read position. Ok (also for none), or Locked.
    // Inside a transaction, on a server, by an ascending key, it reads the
    // records from the key on, and answers the keys further along from them
    // as tryFetch does.
    Result readEqual(KeyId key, const std::function<void()>& row);

    // Adds the buffer as a new record, which becomes current. Duplicate when
    // a unique key already holds its values (nothing added).
    Result insert();
    // Writes the buffer back over the current record. NotFound when there is
    // no current record; Duplicate when it would break a unique key.
    // Inside a write transaction on a server, a write whose outcome is
    // foreseen (an update of the record as tryFetch read it, its unique keys
    // unchanged; an insert of unique key values tryFetch just did not find,
    // or into a file without unique keys) is Ok at once and sent without
    // waiting: if another program changed or holds the record meanwhile, the
    // next read, savepoint or commit throws DataError naming the file and
    // the record. (A record read by next() is written at once, and a lock
    // another program holds on it is Locked.)
    Result update();
    // As update, writing only the buffer's value of `field`: the record's
    // other fields stay as stored. Sent without waiting as update is.
    Result updateField(FieldId field);
    // Deletes the current record; NotFound when there is none.
    Result remove();

    // Adds the buffer into the file by the unique key `key`, in one write: as
    // a new record when no record holds the buffer's values of the key's
    // fields; else the buffer's decimals outside the key are added into that
    // record's, its other fields staying as they are. The record found is
    // changed only when none of those decimals, as stored, is larger in size
    // than `limit` (scaled by the field's places: 1050 is 10.50); the caller
    // sees to it that the sums fit. No record is current afterwards.
    enum class Merge {
        Written,
        OverLimit,  // nothing written
        Refused,    // a unique key, a lock or the database refused it: lastError()
    };
    Merge merge(KeyId key, std::int64_t limit);
    // As merge, adding only the decimals `adding` (outside the key): the
    // record found is changed only when none of them, as stored, is larger
    // in size than `limit`, and its other fields stay as they are; a new
    // record holds the buffer's key fields and `adding`, its other fields as
    // clear() leaves them. Only these fields are sent, in a statement kept
    // per set of fields.
    Merge merge(KeyId key, std::int64_t limit, std::span<const FieldId> adding);
    // As merge of `adding`, but where the store sends writes without waiting
    // (inside a write transaction on PostgreSQL) the merge goes with others
    // of its file and the same `adding` in one statement and its outcome
    // waits for mergesSent(): Written then says only that it was sent.
    // Elsewhere it is merge.
    Merge mergeLater(KeyId key, std::int64_t limit, std::span<const FieldId> adding);
    // The outcome of the merges sent since the last call, on any buffer:
    // Written when each was written, OverLimit when a record was over its
    // limit (that merge wrote nothing), Refused when the store refused one
    // (lastError()).
    Merge mergesSent();

    // Row id of the current record (0 when none).
    std::int64_t rowId() const { return current_; }
    // After a result other than Ok: what happened, naming the file, the key
    // and the fields ("ANALYSIS: ANS:ANALYSIS_KEY already holds EOY=202406,
    // TYPE=C, ..."). Empty after Ok.
    const std::string& lastError() const { return lastError_; }

    // Raw storage, for the store and views in this layer.
    struct Slot {
        std::int64_t number = 0;  // Long, Date, Byte; Decimal scaled by 10^places
        std::string text;         // String
    };
    std::vector<Slot>& slots() { return slots_; }
    const std::vector<Slot>& slots() const { return slots_; }
    void setCurrent(std::int64_t rowId) { current_ = rowId; }
    // Filled with some of its fields only (a report view's row): insert and
    // update throw DataError, so that the blanks never overwrite a record.
    // clear() and every read of the whole record end it.
    void setPartial(bool partial) { partial_ = partial; }
    bool partial() const { return partial_; }

    explicit Buffer(FileId id);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

  private:
    void check(FieldId field, FieldType type) const {
        if (field.file != id_ || field.index < 0 ||
            static_cast<std::size_t>(field.index) >= slots_.size() ||
            decl_->fields[static_cast<std::size_t>(field.index)].type != type)
            checkFurther(field, type);
    }
    // Throws DataError for a field of another file or type; a Date passes
    // for a Long.
    void checkFurther(FieldId field, FieldType type) const;
    // `adding`: field indexes, ascending; null: every decimal outside the key.
    Merge mergeByFetch(KeyId key, std::int64_t limit, const std::vector<int>* adding = nullptr);
    // Reads the whole file into ahead_ in pages, when it holds at most
    // `most` rows; whether it did.
    bool readWhole(int key, std::size_t most);
    // Throws DataError unless `key` is one of this file's unique keys.
    void refuseMergeBy(KeyId key) const;
    // The indexes of `fields`, ascending, each a decimal a merge by `key`
    // adds into; throws DataError for any other.
    const std::vector<int>& addedFields(KeyId key, std::span<const FieldId> fields) const;
    // update (field -1) or updateField.
    Result rewrite(int field);
    // The declaration of a Decimal field of this file (`file`, its
    // declaration, looked up once by callers in a loop), checked as check() does.
    const FieldDecl& decimalField(const FileDecl& file, FieldId field) const;
    void refuseIfPartial(const char* what) const;
    Result read(bool forward);
    bool pageCurrent() const;
    bool pageSurvivesRewrite() const;
    Result fetchAhead(int key);
    Result readEqualAhead(int key, const std::function<void()>& row);
    bool positionAhead(int key);
    Result notFound(int key);
    void noteStored(std::int64_t row);
    bool foreseen(bool inserting) const;
    // `field`: that field alone, else the whole record.
    Result writeLater(bool inserting, int field = -1);
    std::string recordNamed(std::int64_t row) const;

    FileId id_;
    const FileDecl* decl_;
    std::vector<Slot> slots_;
    std::int64_t current_ = 0;
    bool partial_ = false;
    std::string lastError_;

    // Keyset cursor: the key read by, the last position (key values and row
    // id) and the page of rows fetched ahead in the current direction.
    struct Cursor {
        int key = -1;
        bool positioned = false;
        bool fromEnd = false;     // no position: from the first (or last) record
        std::vector<Slot> after;  // key values of the position
        std::int64_t afterRow = 0;
        bool inclusive = true;  // position(): rows equal to it count
        bool forward = true;    // direction of the cached page
        std::vector<std::vector<Slot>> page;
        std::vector<std::int64_t> pageRows;
        std::size_t pageNext = 0;
        std::uint64_t pageVersion = 0;  // table writes seen when the page was read
        std::uint64_t pageGeneration = 0;
        std::size_t pageSize = 0;
        std::size_t carried = 0;  // a page size kept from the last position
        // Where the page starts (rows after this bound), and whether its rows
        // are copied out rather than swapped, so that they stay readable.
        std::vector<Slot> pageFrom;
        std::int64_t pageFromRow = 0;
        bool pageFromInclusive = true;
        bool pageFromStart = false;
        bool keepRows = false;
        std::uint64_t pageTransaction = 0;
    } cursor_;

    // The record as this buffer last read or wrote it, while the file's
    // table has no other writes: its unique keys' values as stored (row 0:
    // the file's one unique key holds no record with them).
    struct Stored {
        bool known = false;
        std::int64_t row = 0;
        std::uint64_t version = 0;
        std::uint64_t generation = 0;
        std::uint64_t transaction = 0;
        std::vector<Slot> unique;
    } stored_;

    // Records read ahead by a fetch: those after the last key asked for.
    struct Ahead {
        int key = -1;
        std::vector<Slot> asked;  // the last key values asked for
        std::vector<std::vector<Slot>> rows;
        std::vector<std::int64_t> ids;
        // The whole file: each row packed, and its key's values.
        std::vector<std::string> packed;
        std::vector<std::vector<Slot>> keys;
        std::size_t next = 0;
        bool complete = false;  // nothing beyond the last row
        bool whole = false;     // the whole file, in key order
        std::size_t misses = 0;
        std::size_t size = 1;
        std::size_t served = 0;
        std::uint64_t version = 0;
        std::uint64_t generation = 0;
        std::uint64_t transaction = 0;
    } ahead_;
    // What readEqual read ahead: the rows from `from` on in key and row id
    // order, `size` asked for.
    struct EqualAhead {
        int key = -1;
        std::vector<Slot> from;
        std::vector<std::vector<Slot>> rows;
        std::vector<std::int64_t> ids;
        bool complete = false;  // nothing beyond the last row
        std::size_t size = 0;
        std::uint64_t version = 0;
        std::uint64_t generation = 0;
        std::uint64_t transaction = 0;
    } equal_;
};

// The calling thread's buffer of a file. The first call on a thread makes it
// (cleared); the connection opens on the first read or write.
Buffer& buffer(FileId file);
inline Buffer& buffer(std::string_view fileName) {
    return buffer(file(fileName));
}

// The relation manager of one procedure: records which files it opened so
// that closing closes those and no others. Files are counted per thread: a
// file stays open while any procedure on the thread holds it.
class FileUse {
  public:
    FileUse() = default;
    ~FileUse() { closeAll(); }
    FileUse(const FileUse&) = delete;
    FileUse& operator=(const FileUse&) = delete;

    // `Relate:FILE.Open`: the file and the files related to it (relations()),
    // one level deep. Opens the thread's connection; throws CompanyError when
    // the company cannot be opened.
    void open(FileId file);
    // `Access:FILE.UseFile`: the file alone.
    void use(FileId file);
    // Closes what this object opened, in reverse order; a second call does
    // nothing. When no file is left open on the thread (and no transaction
    // is), the thread's connection closes too; the next read reopens it.
    void closeAll();
    const std::vector<FileId>& opened() const { return opened_; }

  private:
    std::vector<FileId> opened_;
};

// How many procedures on this thread hold the file open (0: closed).
int openCount(FileId file);

}  // namespace sa::data
