// The PostgreSQL store: a company shared by several workstations, in one
// database of a server, through libpq. The connection text is libpq's own
// (postgresql://... or service=NAME); a password comes only from libpq's own
// places (.pgpass, PGPASSFILE, the service file) and is never shown.
//
// Values travel as text (decimals as exact decimal text into and out of
// NUMERIC(digits, places)), and the writes sent later as arrays in the
// server's binary form (a NUMERIC built from the scaled integer): never
// through binary floating point. Locks are
// advisory locks of the server: a write transaction holds the company's
// write lock (one writer at a time, as on SQLite), every connection holds
// the company shared (exclusive use for the reindex), run locks are session
// locks that die with their holder.
#include <libpq-fe.h>

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "data/store.h"

namespace sa::data::detail {
namespace {

// Second keys of the advisory locks; the first is the application id.
constexpr int kWriteLock = 1;
constexpr int kUseLock = 2;

struct Conninfo {
    std::string host, port, dbname, service;
    bool readable = false;
    bool password = false;  // the text itself carries one
};

Conninfo parse(const std::string& name) {
    Conninfo info;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(name.c_str(), &error);
    PQfreemem(error);
    if (options == nullptr)
        return info;
    info.readable = true;
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr)
            continue;
        std::string_view key = o->keyword;
        if (key == "host" || (key == "hostaddr" && info.host.empty()))
            info.host = o->val;
        else if (key == "port")
            info.port = o->val;
        else if (key == "dbname")
            info.dbname = o->val;
        else if (key == "service")
            info.service = o->val;
        else if (key == "password")
            info.password = *o->val != '\0';
    }
    PQconninfoFree(options);
    return info;
}

// "database sa on server db.example.com:5432"; what the text names, never
// its password.
std::string describe(const Conninfo& info) {
    if (!info.readable)
        return "the PostgreSQL company (unreadable connection text)";
    std::string out = "database " + (info.dbname.empty() ? std::string("(default)") : info.dbname);
    out += " on server " + (info.host.empty() ? std::string("(default)") : info.host);
    if (!info.port.empty())
        out += ":" + info.port;
    if (!info.service.empty())
        out += " (service " + info.service + ")";
    return out;
}

// What a connection reached, as its server reports it.
std::string describe(PGconn* conn, const std::string& name) {
    Conninfo info = parse(name);
    if (conn != nullptr && PQstatus(conn) == CONNECTION_OK) {
        if (const char* host = PQhost(conn); host && *host)
            info.host = host;
        if (const char* port = PQport(conn); port && *port)
            info.port = port;
        if (const char* db = PQdb(conn); db && *db)
            info.dbname = db;
    }
    return describe(info);
}

// libpq's messages end in a line break.
std::string message(const char* text) {
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

PGconn* connectTo(const std::string& name) {
    // A password in the connection text would sit in the command line, the
    // process list and the shell's history.
    if (Conninfo info = parse(name); info.password)
        throw CompanyError(
            "The company's connection text holds a password; keep it in libpq's "
            "password file (~/.pgpass or PGPASSFILE) or the service file instead (" +
            describe(info) + ")");
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {name.c_str(), "sa", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        std::string why = conn ? message(PQerrorMessage(conn)) : "out of memory";
        std::string where = describe(conn, name);
        PQfinish(conn);
        throw CompanyError("Cannot open the company, " + where + ": " + why);
    }
    // The server's notices (an index that exists already) are not for users.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// A closed connection's server process ends a moment later; its locks are
// let go of now, so that the next to ask finds them free.
void endSession(PGconn* conn) {
    if (PQstatus(conn) == CONNECTION_OK)
        PQclear(PQexec(conn, "SELECT pg_advisory_unlock_all()"));
    PQfinish(conn);
}

// `?` placeholders as $1, $2, ... and `?N` as $N; quoted names and
// literals are kept.
std::string numbered(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out += c;
        } else if (c == '?') {
            bool numberedHere = i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9';
            out += numberedHere ? "$" : "$" + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

std::int64_t toInt(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string decimalText(std::int64_t mantissa, int places) {
    bool negative = mantissa < 0;
    // Magnitude as unsigned: the smallest int64 has no positive twin.
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(mantissa) + 1 : static_cast<std::uint64_t>(mantissa);
    std::string digits = std::to_string(magnitude);
    if (places > 0) {
        if (digits.size() <= static_cast<std::size_t>(places))
            digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
    }
    return negative ? "-" + digits : digits;
}

// "-12.5" at 2 places is -1250: exact, digits beyond `places` dropped
// (a NUMERIC of the field's scale has none).
// `text` as a scaled integer of `places`; nullopt when it is too large for
// one (a sum can be: the server's numerics have no such bound).
std::optional<std::int64_t> scaledValue(std::string_view text, int places) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+'))
        text.remove_prefix(1);
    constexpr std::uint64_t kMost = std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    int after = -1;
    for (char c : text) {
        if (c == '.') {
            after = 0;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (after >= places)
            continue;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMost - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        if (after >= 0)
            ++after;
    }
    for (int i = after < 0 ? 0 : after; i < places; ++i) {
        if (value > kMost / 10)
            return std::nullopt;
        value *= 10;
    }
    auto signedValue = static_cast<std::int64_t>(value);
    return negative ? -signedValue : signedValue;
}

bool isState(const PGresult* result, std::initializer_list<std::string_view> states) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (state == nullptr)
        return false;
    for (std::string_view s : states) {
        if (s == state)
            return true;
    }
    return false;
}

Step stepOf(const PGresult* result) {
    switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
            return Step::Done;
        default:
            break;
    }
    if (isState(result, {"23505"}))
        return Step::Duplicate;
    // Lock not available in the wait time, deadlock, serialization.
    if (isState(result, {"55P03", "40P01", "40001"}))
        return Step::Busy;
    return Step::Failed;
}

// A bound value: as text for a statement run at once, as itself for the
// binary arrays of writes sent later.
struct Param {
    enum Kind { Text, Int, Decimal } kind = Text;
    std::string text;  // of Text, or written when a statement runs
    std::int64_t number = 0;
    int places = 0;
    bool written = false;  // `text` holds a number's text
    std::string numberText() const {
        return kind == Int ? std::to_string(number) : decimalText(number, places);
    }
    const std::string& asText() {
        if (kind != Text && !written) {
            text = numberText();
            written = true;
        }
        return text;
    }
};

// Type ids of the server's binary formats.
constexpr std::uint32_t kInt8Oid = 20, kTextOid = 25, kNumericOid = 1700;

void putBig(std::string& out, std::uint64_t value, int bytes) {
    char big[8];
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        big[i] = static_cast<char>(value & 0xff);
    out.append(big, static_cast<std::size_t>(bytes));
}

// `mantissa` / 10^places in NUMERIC's binary form: its length, then
// base-10000 digits around the point, a weight (the first digit's power of
// 10000), the sign and the places, exactly.
void putNumeric(std::string& out, std::int64_t mantissa, int places) {
    if (mantissa == 0) {
        // Most buckets: no digits.
        const char zero[] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(places)};
        out.append(zero, sizeof zero);
        return;
    }
    bool negative = mantissa < 0;
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(mantissa) + 1 : static_cast<std::uint64_t>(mantissa);
    // The fraction's digits padded to whole groups of four: the mantissa
    // scaled up (in 128 bits: 19 digits and up to three more).
    int fractionGroups = (places + 3) / 4;
    unsigned __int128 scaled = magnitude;
    for (int i = places; i < fractionGroups * 4; ++i)
        scaled *= 10;
    std::uint16_t groups[12];  // least significant first
    int n = 0;
    for (; scaled > 0; scaled /= 10000)
        groups[n++] = static_cast<std::uint16_t>(scaled % 10000);
    int weight = n - 1 - fractionGroups;
    int low = 0;
    while (groups[low] == 0)
        ++low;
    int count = n - low;
    putBig(out, static_cast<std::uint64_t>(count) * 2 + 8, 4);
    putBig(out, static_cast<std::uint64_t>(count), 2);
    putBig(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(weight)), 2);
    putBig(out, negative ? 0x4000 : 0, 2);
    putBig(out, static_cast<std::uint64_t>(places), 2);
    for (int i = n - 1; i >= low; --i)
        putBig(out, groups[i], 2);
}

// One element of a binary array: its length, then its bytes.
void putElement(std::string& array, const Param& value, FieldType type) {
    switch (type) {
        case FieldType::String:
            putBig(array, static_cast<std::uint32_t>(value.text.size()), 4);
            array += value.text;
            return;
        case FieldType::Decimal:
            putNumeric(array, value.number, value.places);
            return;
        case FieldType::Long:
        case FieldType::Date:
        case FieldType::Byte:
            break;
    }
    putBig(array, 8, 4);
    putBig(array, static_cast<std::uint64_t>(value.number), 8);
}

std::uint32_t elementOid(FieldType type) {
    return type == FieldType::String    ? kTextOid
           : type == FieldType::Decimal ? kNumericOid
                                        : kInt8Oid;
}

// Room for a one-dimensional array's header, written when it is closed.
constexpr std::size_t kArrayHeader = 20;

class PgStore;

class PgStatement final : public Statement {
  public:
    PgStatement(PgStore& store, std::string sql, std::string name)
        : store_(store), sql_(std::move(sql)), name_(std::move(name)) {}
    ~PgStatement() override { PQclear(result_); }

    void bindInt(int param, std::int64_t value) override {
        Param& p = slot(param);
        p.kind = Param::Int;
        p.number = value;
        p.written = false;
    }
    void bindText(int param, std::string_view value) override {
        Param& p = slot(param);
        p.kind = Param::Text;
        p.text.assign(value);
    }
    void bindDecimal(int param, std::int64_t mantissa, int places) override {
        Param& p = slot(param);
        p.kind = Param::Decimal;
        p.number = mantissa;
        p.places = places;
        p.written = false;
    }
    Step step() override;
    bool isNull(int column) override { return PQgetisnull(result_, row_, column) != 0; }
    std::int64_t intAt(int column) override { return toInt(textAt(column)); }
    std::string_view textAt(int column) override {
        return {PQgetvalue(result_, row_, column),
                static_cast<std::size_t>(PQgetlength(result_, row_, column))};
    }
    std::optional<std::int64_t> sumAt(int column, int places) override {
        if (isNull(column))
            return 0;
        return scaledValue(textAt(column), places);
    }
    // A value too large reads as 0; sumAt tells a sum that is.
    std::int64_t decimalAt(int column, int places) override {
        return scaledValue(textAt(column), places).value_or(0);
    }
    void reset() override {
        PQclear(result_);
        result_ = nullptr;
        row_ = -1;
    }
    std::int64_t changes() override { return result_ ? toInt(PQcmdTuples(result_)) : 0; }
    std::int64_t insertedRow() override {
        return result_ && PQntuples(result_) > 0 ? toInt(PQgetvalue(result_, 0, 0)) : 0;
    }
    bool stepLater(std::string&& what, const FileDecl& file, bool inserting) override;
    bool stepFieldLater(std::string&& what, const FileDecl& file, int field) override;
    bool mergeLater(const std::function<std::string()>& what, const FileDecl& file, int key,
                    const std::vector<int>& adding) override;

  private:
    std::vector<const char*> values() {
        std::vector<const char*> out(params_.size());
        for (std::size_t i = 0; i < params_.size(); ++i)
            out[i] = params_[i].asText().c_str();
        return out;
    }

    Param& slot(int param) {
        if (params_.size() < static_cast<std::size_t>(param))
            params_.resize(static_cast<std::size_t>(param));
        return params_[static_cast<std::size_t>(param) - 1];
    }

    PgStore& store_;
    std::string sql_;
    std::string name_;  // empty: run unnamed, once
    bool prepared_ = false;
    std::vector<Param> params_;
    PGresult* result_ = nullptr;
    int row_ = -1;
};

class PgStore final : public Store {
  public:
    PgStore(const std::string& name, std::chrono::milliseconds busy, std::uint64_t generation)
        : Store(generation), busy_(busy) {
        conn_ = connectTo(name);
        where_ = describe(conn_, name);
        try {
            setWait(busy_, false);
            // Shared use of the company: a reindex holding it exclusively
            // keeps new connections out until it is done.
            auto deadline = std::chrono::steady_clock::now() + busy;
            while (!tryLock("pg_try_advisory_lock_shared", kUseLock)) {
                if (std::chrono::steady_clock::now() >= deadline)
                    throw CompanyError("The company is in exclusive use by another user: " +
                                       where_);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }

    ~PgStore() override {
        try {
            discard();
        } catch (...) {  // the connection is closed below in any case
        }
        dropCache();
        endSession(conn_);
    }

    PGconn* conn() const { return conn_; }
    const std::string& where() const override { return where_; }
    std::string_view insertSuffix() const override {
        return " ON CONFLICT DO NOTHING RETURNING \"ROW_ID\"";
    }
    bool failedStatementEndsTransaction() const override { return true; }
    bool writesLater() const override { return writing_ && depth > 0; }
    bool readsAhead() const override { return depth > 0; }
    bool sumsColumnsApart() const override { return true; }

    // A write of a record to send later (its parameters as Statement::
    // stepLater has them): gathered with the others of its table and kind
    // into one statement over arrays, so that the server runs one statement
    // for many records. An update of a record gathered already sends what
    // holds it first, so that writes of one record keep their order.
    void later(const std::vector<Param>& params, std::string what, const FileDecl& file,
               bool inserting) {
        int table = fileIndex(file.table);
        std::size_t n = file.fields.size();
        std::int64_t row = (inserting ? params.front() : params.back()).number;
        if (inserting)
            flushMerges(table);
        else
            flushHolding(table, row);
        Batch& b = batch(table, inserting);
        if (b.arrays.empty())
            b.open(file);
        putElement(b.arrays[0], params[inserting ? 0 : n], FieldType::Long);
        for (std::size_t i = 0; i < n; ++i)
            putElement(b.arrays[i + 1], params[inserting ? i + 1 : i], file.fields[i].type);
        if (gathered(b, row, std::move(what)))
            flush(table, inserting);
        bound();
    }
    // The same for an update of one field: `params` the value, the row id.
    void laterField(const std::vector<Param>& params, std::string what, const FileDecl& file,
                    int field) {
        int table = fileIndex(file.table);
        std::int64_t row = params[1].number;
        flushHolding(table, row);
        Batch& b = fieldBatches_[{table, field}];
        FieldType type = file.fields[static_cast<std::size_t>(field)].type;
        if (b.arrays.empty())
            b.open({kInt8Oid, elementOid(type)});
        putElement(b.arrays[0], params[1], FieldType::Long);
        putElement(b.arrays[1], params[0], type);
        if (gathered(b, row, std::move(what)))
            flushField(table, field);
        bound();
    }
    // The same for a merge by the unique key `key` of the fields `adding`
    // (Buffer::mergeLater): `params` the fields and then the limit. A batch
    // is one insert of the key and `adding` that adds into the records it
    // meets within their limits; a record over its limit is left as it
    // was, and the batch changes fewer than it holds.
    void laterMerge(const std::vector<Param>& params, const std::function<std::string()>& what,
                    const FileDecl& file, int key, const std::vector<int>& adding) {
        int table = fileIndex(file.table);
        // Writes by row id go first: this merge may meet their records.
        for (bool inserting : {true, false})
            flush(table, inserting);
        for (auto& [at, b] : fieldBatches_)
            if (at.first == table)
                flushField(table, at.second);
        // The key's values as one text, as keyText gives it on the server.
        Param values;
        const std::vector<int>& keyFields = file.keys[static_cast<std::size_t>(key)].fields;
        for (int f : keyFields) {
            const Param& value = params[static_cast<std::size_t>(f)];
            values.text += value.kind == Param::Text
                               ? std::to_string(value.text.size()) + ":" + value.text
                               : value.numberText() + ";";
        }
        // One statement meets a record once, and a record's merges keep
        // their order: the same record again goes after what holds it.
        auto& held = mergesHeld_[{table, key}];
        if (auto at = held.find(values.text); at != held.end())
            flushMerge(*at->second);
        auto gathering = mergeBatches_.find(ShapeOf{table, key, adding});
        if (gathering == mergeBatches_.end())
            gathering =
                mergeBatches_
                    .emplace(MergeShape{table, key, adding}, MergeBatch{{}, mergeBatches_.size()})
                    .first;
        const MergeShape& shape = gathering->first;
        Batch& b = gathering->second.batch;
        if (b.arrays.empty()) {
            std::vector<std::uint32_t> elements;
            elements.reserve(keyFields.size() + adding.size() + 2);
            for (int f : keyFields)
                elements.push_back(elementOid(file.fields[static_cast<std::size_t>(f)].type));
            for (int f : adding)
                elements.push_back(elementOid(file.fields[static_cast<std::size_t>(f)].type));
            elements.push_back(kInt8Oid);
            elements.push_back(kTextOid);
            b.open(std::move(elements));
            b.least = params[file.fields.size()].number;
        }
        std::size_t column = 0;
        for (const std::vector<int>* fields : {&keyFields, &adding})
            for (int f : *fields)
                putElement(b.arrays[column++], params[static_cast<std::size_t>(f)],
                           file.fields[static_cast<std::size_t>(f)].type);
        const Param& limit = params[file.fields.size()];
        putElement(b.arrays[column++], limit, FieldType::Long);
        putElement(b.arrays[column], values, FieldType::String);
        b.least = std::min(b.least, limit.number);
        held.emplace(values.text, &shape);
        b.keys.push_back(std::move(values.text));
        // A failed statement names its first record.
        if (b.whats.empty())
            b.whats.push_back(what());
        if (b.keys.size() >= kBatchRows)
            flushMerge(shape);
        bound();
    }

    bool mergesOverLimit() override {
        sync();
        bool over = overLimit_;
        overLimit_ = false;
        return over;
    }

    // Before a statement is sent in the pipeline.
    void pipeline() {
        if (!pipelined_ && PQenterPipelineMode(conn_) != 1) {
            lastError_ = message(PQerrorMessage(conn_));
            fail("Cannot send to the company");
        }
        pipelined_ = true;
    }

    void sync() override { finishPipeline(true); }
    void discard() override { finishPipeline(false); }

    std::int64_t reserveRowId(const FileDecl& file) override {
        auto& ids = reserve_[static_cast<std::size_t>(fileIndex(file.table))];
        if (ids.next == ids.taken.size()) {
            ids.block = std::min<std::size_t>(4096, std::max<std::size_t>(64, ids.block * 2));
            auto stmt = prepare("SELECT nextval(pg_get_serial_sequence(" +
                                quoteLiteral(quoteId(file.table)) +
                                ", 'ROW_ID')) FROM generate_series(1, ?)");
            stmt->bindInt(1, static_cast<std::int64_t>(ids.block));
            ids.taken.clear();
            ids.next = 0;
            Step step;
            while ((step = stmt->step()) == Step::Row)
                ids.taken.push_back(stmt->intAt(0));
            if (step != Step::Done || ids.taken.empty())
                fail("Cannot number a new record of " + file.name);
        }
        return ids.taken[ids.next++];
    }

    std::unique_ptr<Statement> prepare(const std::string& sql) override {
        return std::make_unique<PgStatement>(*this, numbered(sql), std::string());
    }
    std::unique_ptr<Statement> prepareKept(const std::string& sql) override {
        return std::make_unique<PgStatement>(*this, numbered(sql),
                                             "sa_" + std::to_string(++statements_));
    }

    // Runs a command; the result when it succeeded, else null with
    // lastError_ set (and the result's step in `step`).
    PGresult* run(const std::string& sql, Step* step = nullptr) {
        sync();
        PGresult* result = PQexec(conn_, sql.c_str());
        Step s = stepOf(result);
        if (step)
            *step = s;
        if (s == Step::Done)
            return result;
        noteError(result);
        PQclear(result);
        return nullptr;
    }

    void noteError(const PGresult* result) {
        lastError_ = message(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
        if (lastError_.empty())
            lastError_ = message(PQerrorMessage(conn_));
    }

    void exec(const std::string& sql, const std::string& what) override {
        PGresult* result = run(sql);
        if (result == nullptr)
            fail(what);
        PQclear(result);
    }

    std::string failure(const std::string& what) override {
        return what + ": " + lastError_ + " (" + where_ + ")";
    }

    Result begin(std::chrono::milliseconds wait) override {
        overLimit_ = false;
        exec("BEGIN", "Cannot start a transaction");
        writing_ = true;
        setWait(wait, true);
        Step step = Step::Done;
        PGresult* result = run("SELECT pg_advisory_xact_lock(" + std::to_string(kApplicationId) +
                                   "," + std::to_string(kWriteLock) + ")",
                               &step);
        if (result == nullptr) {
            PQclear(PQexec(conn_, "ROLLBACK"));
            if (step == Step::Busy)
                return Result::Locked;
            fail("Cannot start a transaction");
        }
        PQclear(result);
        setWait(busy_, true);
        return Result::Ok;
    }

    void commit() override {
        writing_ = false;
        try {
            sync();
        } catch (const DataError& error) {
            PQclear(PQexec(conn_, "ROLLBACK"));
            throw DataError(std::string("Cannot commit the transaction: ") + error.what());
        }
        if (overLimit_) {
            // A merge that wrote nothing, and nobody asked: not committed half.
            overLimit_ = false;
            PQclear(PQexec(conn_, "ROLLBACK"));
            throw DataError(
                "Cannot commit the transaction: a record added into was over its "
                "limit (" +
                where_ + ")");
        }
        Step step = Step::Done;
        PGresult* result = run("COMMIT", &step);
        // A transaction that failed part-way ends in ROLLBACK on COMMIT.
        if (result != nullptr && std::string_view(PQcmdStatus(result)) == "ROLLBACK") {
            lastError_ = "the transaction failed part-way and was rolled back";
            PQclear(result);
            result = nullptr;
        }
        if (result == nullptr) {
            PQclear(PQexec(conn_, "ROLLBACK"));
            throw DataError("Cannot commit the transaction: " + lastError_ + " (" + where_ + ")");
        }
        PQclear(result);
    }

    void rollback() override {
        writing_ = false;
        discard();
        overLimit_ = false;
        PQclear(PQexec(conn_, "ROLLBACK"));
    }

    void beginRead() override {
        writing_ = false;
        exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "Cannot start reading the company");
        // The snapshot is taken at the first statement: take it now.
        exec("SELECT 1", "Cannot start reading the company");
    }

    void rowIdsWritten(const FileDecl& file) override {
        std::string table = quoteId(file.table);
        exec("SELECT setval(pg_get_serial_sequence(" + quoteLiteral(table) +
                 ", 'ROW_ID'), COALESCE((SELECT max(\"ROW_ID\") FROM " + table +
                 "), 0) + 1, false)",
             "Cannot set the next row id of " + file.name);
    }

    bool takeExclusive() override {
        // Other programs' sessions on the company, as the server sees them;
        // SA's own hold it shared, and are seen by the lock below.
        PGresult* others = run(
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
            "pg_backend_pid() AND backend_type = 'client backend' AND application_name <> 'sa'");
        if (others == nullptr)
            fail("Cannot see who else uses the company");
        bool alone = toInt(PQgetvalue(others, 0, 0)) == 0;
        PQclear(others);
        if (!alone)
            return false;
        unlock("pg_advisory_unlock_shared", kUseLock);
        if (tryLock("pg_try_advisory_lock", kUseLock))
            return true;
        // Someone came in meanwhile: back to shared use.
        while (!tryLock("pg_try_advisory_lock_shared", kUseLock))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }

    void dropExclusive() override {
        unlock("pg_advisory_unlock", kUseLock);
        while (!tryLock("pg_try_advisory_lock_shared", kUseLock))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    void rebuildKeys(const FileDecl& file) override {
        exec("REINDEX TABLE " + quoteId(file.table), "Cannot rebuild the keys of " + file.name);
    }

    void pack() override { exec("VACUUM (ANALYZE)", "Cannot pack the company"); }

  private:
    // Statements wait for row locks this long, then fail as Busy.
    void setWait(std::chrono::milliseconds wait, bool local) {
        exec(std::string(local ? "SET LOCAL" : "SET") +
                 " lock_timeout = " + std::to_string(std::max<long long>(1, wait.count())),
             "Cannot set the lock wait");
    }

    bool tryLock(const char* function, int which) {
        PGresult* result = run(std::string("SELECT ") + function + "(" +
                               std::to_string(kApplicationId) + "," + std::to_string(which) + ")");
        if (result == nullptr)
            fail("Cannot lock the company");
        bool held = std::string_view(PQgetvalue(result, 0, 0)) == "t";
        PQclear(result);
        return held;
    }

    void unlock(const char* function, int which) {
        sync();
        PQclear(PQexec(conn_, (std::string("SELECT ") + function + "(" +
                               std::to_string(kApplicationId) + "," + std::to_string(which) + ")")
                                  .c_str()));
    }

    static constexpr std::size_t kNoPrepare = static_cast<std::size_t>(-1);
    struct Sent {
        std::string what;
        std::size_t prepare = kNoPrepare;  // a prepare's batch statement
        int table = -1;
        std::vector<std::int64_t> ids;  // the records written
        std::vector<std::string> whats;
        // A merge's records: each changed unless it was over its limit.
        std::int64_t merged = 0;
    };

    static Sent sentOf(std::string what, std::size_t prepare = kNoPrepare) {
        Sent sent;
        sent.what = std::move(what);
        sent.prepare = prepare;
        return sent;
    }

    // Records of one table and kind gathered to be sent: per column an
    // array in the server's binary form.
    struct Batch {
        // Per column a binary array: room for its header, then its elements.
        std::vector<std::string> arrays;
        std::vector<std::uint32_t> types;  // of the elements
        void open(std::vector<std::uint32_t> elements) {
            types = std::move(elements);
            arrays.assign(types.size(), std::string(kArrayHeader, '\0'));
        }
        // A record's columns, the row id first.
        void open(const FileDecl& file) {
            std::vector<std::uint32_t> elements = {kInt8Oid};
            for (const FieldDecl& field : file.fields)
                elements.push_back(elementOid(field.type));
            open(std::move(elements));
        }
        std::vector<std::int64_t> ids;
        std::vector<std::string> whats;
        std::unordered_set<std::int64_t> held;
        std::vector<std::string> keys;  // a merge's records, by their key's values
        std::int64_t least = 0;         // a merge's least limit
    };

    // What a merge statement sends: the key's fields and those added.
    struct MergeShape {
        int table = -1;
        int key = -1;
        std::vector<int> adding;
    };
    // A shape as a merge names it: looked up among those held without a copy.
    struct ShapeOf {
        int table;
        int key;
        const std::vector<int>& adding;
    };
    struct ShapeOrder {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return std::tie(a.table, a.key, a.adding) < std::tie(b.table, b.key, b.adding);
        }
    };
    // A shape's gathered merges and the number of its prepared statement
    // among the shapes.
    struct MergeBatch {
        Batch batch;
        std::size_t statement = 0;
    };

    Batch& batch(int table, bool inserting) {
        return batches_[static_cast<std::size_t>(table) * 2 + (inserting ? 1 : 0)];
    }

    // Sends first what holds a write of `row` already, so that the writes
    // of one record keep their order.
    void flushHolding(int table, std::int64_t row) {
        for (bool kind : {true, false})
            if (batch(table, kind).held.count(row))
                flush(table, kind);
        for (auto& [at, b] : fieldBatches_)
            if (at.first == table && b.held.count(row))
                flushField(table, at.second);
        flushMerges(table);
    }

    // Sends the merges gathered for a table: they may meet any of its records.
    void flushMerges(int table) {
        for (const auto& entry : mergeBatches_)
            if (entry.first.table == table)
                flushMerge(entry.first);
    }

    // Notes a record added to a batch; whether the batch is full.
    static bool gathered(Batch& b, std::int64_t row, std::string&& what) {
        b.ids.push_back(row);
        b.held.insert(row);
        b.whats.push_back(std::move(what));
        return b.ids.size() >= kBatchRows;
    }

    // Bounded, so that the server's replies never fill the socket while it
    // waits for us to read them.
    void bound() {
        if (sent_.size() >= kMostSent)
            sync();
    }

    static const char* arrayType(const FieldDecl& field) {
        return field.type == FieldType::String    ? "text[]"
               : field.type == FieldType::Decimal ? "numeric[]"
                                                  : "bigint[]";
    }

    static std::string batchSql(const FileDecl& file, bool inserting) {
        std::string arrays = "$1::bigint[]";
        std::string set;
        for (std::size_t i = 0; i < file.fields.size(); ++i) {
            const FieldDecl& field = file.fields[i];
            arrays += ",$" + std::to_string(i + 2) + "::" + arrayType(field);
            set += (set.empty() ? "" : ",") + quoteId(field.name) + "=v." + quoteId(field.name);
        }
        std::string table = quoteId(file.table);
        std::string columns = "\"ROW_ID\"," + columnList(file);
        if (inserting)
            return "INSERT INTO " + table + " (" + columns + ") SELECT * FROM unnest(" + arrays +
                   ")";
        return "UPDATE " + table + " AS t SET " + set + " FROM unnest(" + arrays + ") AS v(" +
               columns + ") WHERE t.\"ROW_ID\" = v.\"ROW_ID\"";
    }

    // Sends the gathered records of a table and kind as one statement.
    void flush(int table, bool inserting) {
        auto k = static_cast<std::size_t>(table) * 2 + (inserting ? 1 : 0);
        send(batch(table, inserting), table, k,
             [&] { return batchSql(files()[static_cast<std::size_t>(table)], inserting); });
    }

    void flushField(int table, int field) {
        const FileDecl& file = files()[static_cast<std::size_t>(table)];
        const FieldDecl& f = file.fields[static_cast<std::size_t>(field)];
        // Prepared statements past those of the whole records.
        std::size_t k = batches_.size() + static_cast<std::size_t>(table) * kFieldsPerTable +
                        static_cast<std::size_t>(field);
        send(fieldBatches_[{table, field}], table, k, [&] {
            return "UPDATE " + quoteId(file.table) + " AS t SET " + quoteId(f.name) +
                   "=v.value FROM unnest($1::bigint[],$2::" + arrayType(f) +
                   ") AS v(id, value) WHERE t.\"ROW_ID\" = v.id";
        });
    }

    // Sends a batch as one statement, prepared as `k` on first use.
    void send(Batch& b, int table, std::size_t k, const std::function<std::string()>& sql) {
        if (b.ids.empty())
            return;
        Arrays values = closed(b, b.ids.size());
        Sent sent = sentOf(b.whats.front());
        sent.table = table;
        sent.ids = std::move(b.ids);
        sent.whats = std::move(b.whats);
        sendPrepared(table, k, sql, values, std::move(sent));
        b = Batch{};
    }

    // The batch's arrays as binary parameters, each with its header:
    // one dimension, no nulls, its element type, `rows` from 1.
    struct Arrays {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
    };
    static Arrays closed(Batch& b, std::size_t rows) {
        Arrays out;
        for (std::size_t i = 0; i < b.arrays.size(); ++i) {
            std::string header;
            putBig(header, 1, 4);
            putBig(header, 0, 4);
            putBig(header, b.types[i], 4);
            putBig(header, rows, 4);
            putBig(header, 1, 4);
            b.arrays[i].replace(0, kArrayHeader, header);
            out.values.push_back(b.arrays[i].data());
            out.lengths.push_back(static_cast<int>(b.arrays[i].size()));
            out.formats.push_back(1);
        }
        return out;
    }

    // Sends the statement `k` (prepared on first use) with `values`.
    void sendPrepared(int table, std::size_t k, const std::function<std::string()>& sql,
                      const Arrays& values, Sent&& sent) {
        pipeline();
        int n = static_cast<int>(values.values.size());
        std::string name = "sa_batch_" + std::to_string(k);
        if (!batchPrepared_.count(k)) {
            const FileDecl& file = files()[static_cast<std::size_t>(table)];
            if (PQsendPrepare(conn_, name.c_str(), sql().c_str(), 0, nullptr) != 1)
                sent_.push_back(
                    sentOf("Cannot send to the company: " + message(PQerrorMessage(conn_))));
            else
                sent_.push_back(sentOf("Cannot prepare the writes of " + file.name, k));
            batchPrepared_.insert(k);
        }
        if (PQsendQueryPrepared(conn_, name.c_str(), n, values.values.data(), values.lengths.data(),
                                values.formats.data(), 0) != 1)
            sent.what += ": " + message(PQerrorMessage(conn_));
        sent_.push_back(std::move(sent));
    }

    // The values of `key` of the record `of` as one text: a string by its
    // length in bytes and itself, anything else by its text and a ';'.
    static std::string keyText(const FileDecl& file, int key, const std::string& of) {
        std::string text;
        for (int f : file.keys[static_cast<std::size_t>(key)].fields) {
            const FieldDecl& field = file.fields[static_cast<std::size_t>(f)];
            std::string column = of + "." + quoteId(field.name);
            text += (text.empty() ? "" : "||") +
                    (field.type == FieldType::String
                         ? "octet_length(" + column + ")::text||':'||" + column
                         : column + "::text||';'");
        }
        return text;
    }

    // One insert of the key's fields and those added over the batch's
    // arrays; a record met already is added into when none of the added
    // fields is larger than its own limit. Most records are far below the
    // batch's least limit; only those that are not look for their own
    // among the limits by their key's text.
    static std::string mergeSql(const FileDecl& file, const MergeShape& shape) {
        const std::vector<int>& keyFields = file.keys[static_cast<std::size_t>(shape.key)].fields;
        std::string columns, rows, conflict, set;
        int param = 0;
        for (const std::vector<int>* fields : {&keyFields, &shape.adding})
            for (int f : *fields) {
                const FieldDecl& field = file.fields[static_cast<std::size_t>(f)];
                columns += (columns.empty() ? "" : ",") + quoteId(field.name);
                rows += (rows.empty() ? "unnest($" : ",unnest($") + std::to_string(++param) +
                        "::" + arrayType(field) + ")";
            }
        for (int f : keyFields)
            conflict += (conflict.empty() ? "" : ",") +
                        quoteId(file.fields[static_cast<std::size_t>(f)].name);
        const std::string limits = "$" + std::to_string(param + 1) + "::bigint[]";
        const std::string keys = "$" + std::to_string(param + 2) + "::text[]";
        const std::string least = "$" + std::to_string(param + 3) + "::bigint";
        const std::string own = "(" + limits + ")[array_position(" + keys + "," +
                                keyText(file, shape.key, "excluded") + ")]";
        // The limit is scaled by each field's places: the sizes by places.
        std::map<int, std::string> sizes;
        for (int f : shape.adding) {
            const FieldDecl& field = file.fields[static_cast<std::size_t>(f)];
            std::string column = quoteId(field.name);
            set += (set.empty() ? "" : ",") + column + "=t." + column + "+excluded." + column;
            std::string& of = sizes[field.spec.places];
            of += (of.empty() ? "abs(t." : ",abs(t.") + column + ")";
        }
        std::string where;
        for (const auto& [places, of] : sizes) {
            std::string unit =
                places > 0 ? "*0." + std::string(static_cast<std::size_t>(places) - 1, '0') + "1"
                           : "";
            const std::string size = "greatest(" + of + ")";
            where += (where.empty() ? " WHERE (" : " AND (") + size + "<=" + least + unit + " OR " +
                     size + "<=" + own + unit + ")";
        }
        if (set.empty()) {
            std::string first = conflict.substr(0, conflict.find(','));
            set = first + "=excluded." + first;
        }
        return "INSERT INTO " + quoteId(file.table) + " AS t (" + columns + ") SELECT " + rows +
               " ON CONFLICT (" + conflict + ") DO UPDATE SET " + set + where;
    }

    // Sends a merge batch as one statement.
    void flushMerge(const MergeShape& shape) {
        MergeBatch& merge = mergeBatches_.find(shape)->second;
        Batch& b = merge.batch;
        if (b.whats.empty())
            return;
        const FileDecl& file = files()[static_cast<std::size_t>(shape.table)];
        // Prepared statements past those of the one-field writes, one a shape.
        std::size_t k = batches_.size() + files().size() * kFieldsPerTable + merge.statement;
        Arrays values = closed(b, b.keys.size());
        std::string least;
        putBig(least, static_cast<std::uint64_t>(b.least), 8);
        values.values.push_back(least.data());
        values.lengths.push_back(static_cast<int>(least.size()));
        values.formats.push_back(1);
        Sent sent = sentOf(std::move(b.whats.front()));
        sent.merged = static_cast<std::int64_t>(b.keys.size());
        auto& held = mergesHeld_[{shape.table, shape.key}];
        for (const std::string& record : b.keys)
            held.erase(record);
        sendPrepared(
            shape.table, k, [&] { return mergeSql(file, shape); }, values, std::move(sent));
        b = Batch{};
    }

    // Reads the outcome of every write sent, in order; the first failure
    // is thrown when `raise` (else what was gathered is dropped too).
    void finishPipeline(bool raise) {
        for (std::size_t table = 0; table * 2 < batches_.size(); ++table) {
            for (bool inserting : {true, false}) {
                if (raise)
                    flush(static_cast<int>(table), inserting);
                else
                    batch(static_cast<int>(table), inserting) = Batch{};
            }
        }
        for (auto& [at, b] : fieldBatches_) {
            if (raise)
                flushField(at.first, at.second);
            else
                b = Batch{};
        }
        for (auto& [shape, merge] : mergeBatches_) {
            if (raise)
                flushMerge(shape);
            else
                merge.batch = Batch{};
        }
        if (!raise) {
            mergesHeld_.clear();
            overLimit_ = false;
        }
        if (!pipelined_)
            return;
        std::string failure;
        const Sent* missing = nullptr;  // a write that changed fewer records than sent
        bool lost = PQpipelineSync(conn_) != 1;
        for (std::size_t i = 0; i < sent_.size() && !lost; ++i) {
            PGresult* result = PQgetResult(conn_);
            if (result == nullptr) {
                lost = true;
                break;
            }
            std::string why = outcome(result, sent_[i]);
            bool refused = PQresultStatus(result) == PGRES_FATAL_ERROR;
            std::int64_t changed =
                PQresultStatus(result) == PGRES_COMMAND_OK ? toInt(PQcmdTuples(result)) : -1;
            PQclear(result);
            while ((result = PQgetResult(conn_)) != nullptr)
                PQclear(result);
            if (why.empty()) {
                if (changed >= 0 && changed < sent_[i].merged)
                    overLimit_ = true;
                continue;
            }
            if (sent_[i].prepare != kNoPrepare)
                batchPrepared_.erase(sent_[i].prepare);
            if (failure.empty()) {
                lastError_ = why;
                if (!refused && !sent_[i].ids.empty())
                    missing = &sent_[i];
                failure = sent_[i].what + ": " + why + " (" + where_ + ")";
            }
        }
        if (!lost) {
            PGresult* end = PQgetResult(conn_);
            lost = PQresultStatus(end) != PGRES_PIPELINE_SYNC;
            PQclear(end);
        }
        pipelined_ = false;
        if (lost || PQexitPipelineMode(conn_) != 1) {
            // The connection is gone, or out of step: what follows fails.
            lastError_ = message(PQerrorMessage(conn_));
            if (failure.empty())
                failure = "Cannot write to the company: " + lastError_ + " (" + where_ + ")";
        } else if (missing != nullptr) {
            failure = missingOne(*missing) + ": " + lastError_ + " (" + where_ + ")";
        }
        sent_.clear();
        if (raise && !failure.empty())
            throw DataError(failure);
    }

    // What names the first record of a write that the table does not hold.
    std::string missingOne(const Sent& sent) {
        std::string ids = "{";
        for (std::int64_t id : sent.ids)
            ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
        ids += "}";
        const char* values[] = {ids.c_str()};
        std::string sql = "SELECT \"ROW_ID\" FROM " +
                          quoteId(files()[static_cast<std::size_t>(sent.table)].table) +
                          " WHERE \"ROW_ID\" = ANY($1::bigint[])";
        PGresult* result =
            PQexecParams(conn_, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        std::unordered_set<std::int64_t> held;
        bool read = PQresultStatus(result) == PGRES_TUPLES_OK;
        for (int r = 0; read && r < PQntuples(result); ++r)
            held.insert(toInt(PQgetvalue(result, r, 0)));
        PQclear(result);
        for (std::size_t i = 0; read && i < sent.ids.size(); ++i)
            if (!held.count(sent.ids[i]))
                return sent.whats[i];
        return sent.what;
    }

    // Why a result sent in the pipeline failed; empty when it did not. A
    // write must have changed each record it was sent.
    static std::string outcome(PGresult* result, const Sent& sent) {
        switch (PQresultStatus(result)) {
            case PGRES_COMMAND_OK:
            case PGRES_TUPLES_OK:
                if (sent.ids.empty() ||
                    std::string_view(PQcmdTuples(result)) == std::to_string(sent.ids.size()))
                    return {};
                return "the record was deleted or changed by another user meanwhile";
            case PGRES_PIPELINE_ABORTED:
                return {};  // behind the failure met first
            default:
                return message(PQresultErrorMessage(result));
        }
    }

    static constexpr std::size_t kMostSent = 512;
    static constexpr std::size_t kBatchRows = 256;
    // Row ids taken from a table's sequence for inserts sent later.
    struct Reserve {
        std::vector<std::int64_t> taken;
        std::size_t next = 0;
        std::size_t block = 0;
    };

    PGconn* conn_ = nullptr;
    std::string where_;
    std::string lastError_;
    std::chrono::milliseconds busy_;
    int statements_ = 0;
    bool writing_ = false;  // a write transaction is open
    bool pipelined_ = false;
    std::vector<Sent> sent_;
    std::vector<Batch> batches_ = std::vector<Batch>(files().size() * 2);
    std::map<std::pair<int, int>, Batch> fieldBatches_;  // by table and field
    static constexpr std::size_t kFieldsPerTable = 1024;
    std::map<MergeShape, MergeBatch, ShapeOrder> mergeBatches_;
    // The records of the merges gathered, by table and key: which holds each.
    std::map<std::pair<int, int>, std::unordered_map<std::string, const MergeShape*>> mergesHeld_;
    bool overLimit_ = false;  // a merge sent found its record over the limit
    std::set<std::size_t> batchPrepared_;
    std::vector<Reserve> reserve_ = std::vector<Reserve>(files().size());
};

bool PgStatement::stepLater(std::string&& what, const FileDecl& file, bool inserting) {
    if (name_.empty() || !store_.writesLater() || file.fields.empty() ||
        params_.size() != file.fields.size() + 1)
        return false;
    store_.later(params_, std::move(what), file, inserting);
    return true;
}

bool PgStatement::stepFieldLater(std::string&& what, const FileDecl& file, int field) {
    if (name_.empty() || !store_.writesLater() || params_.size() != 2)
        return false;
    store_.laterField(params_, std::move(what), file, field);
    return true;
}

bool PgStatement::mergeLater(const std::function<std::string()>& what, const FileDecl& file,
                             int key, const std::vector<int>& adding) {
    if (name_.empty() || !store_.writesLater() || params_.size() != file.fields.size() + 1)
        return false;
    store_.laterMerge(params_, what, file, key, adding);
    return true;
}

Step PgStatement::step() {
    if (result_ != nullptr) {
        if (++row_ < PQntuples(result_))
            return Step::Row;
        return Step::Done;
    }
    store_.sync();
    PGconn* conn = store_.conn();
    std::vector<const char*> values = this->values();
    int n = static_cast<int>(values.size());
    if (name_.empty()) {
        result_ = PQexecParams(conn, sql_.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
    } else {
        if (!prepared_) {
            PGresult* made = PQprepare(conn, name_.c_str(), sql_.c_str(), 0, nullptr);
            Step made_ok = stepOf(made);
            if (made_ok != Step::Done) {
                store_.noteError(made);
                PQclear(made);
                return Step::Failed;
            }
            PQclear(made);
            prepared_ = true;
        }
        result_ = PQexecPrepared(conn, name_.c_str(), n, values.data(), nullptr, nullptr, 0);
    }
    Step s = stepOf(result_);
    if (s != Step::Done) {
        store_.noteError(result_);
        PQclear(result_);
        result_ = nullptr;
        return s;
    }
    row_ = 0;
    return PQntuples(result_) > 0 ? Step::Row : Step::Done;
}

// A run lock: a session lock on a connection of its own, so that it lives
// as long as its holder, however often the holder's thread reconnects.
class SessionLock final : public HeldLock {
  public:
    explicit SessionLock(PGconn* conn) : conn_(conn) {}
    ~SessionLock() override { endSession(conn_); }

  private:
    PGconn* conn_;
};

// Second key of a named run lock, stable across processes.
int runLockKey(const std::string& lock) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : lock)
        hash = (hash ^ c) * 16777619u;
    return 16 + static_cast<int>(hash % 1000000u);
}

std::string pgColumnType(const FieldDecl& field) {
    switch (field.type) {
        case FieldType::String:
            return "TEXT COLLATE \"C\" NOT NULL DEFAULT " + quoteLiteral(field.initial);
        case FieldType::Decimal:
            return "NUMERIC(" + std::to_string(field.spec.digits) + "," +
                   std::to_string(field.spec.places) + ") NOT NULL DEFAULT 0";
        case FieldType::Long:
        case FieldType::Date:
        case FieldType::Byte:
            break;
    }
    return "BIGINT NOT NULL DEFAULT 0";
}

// SA's mark in a database: which program made it, at which schema version.
constexpr const char* kMarkTable = "sa_company";

class PgBackend final : public Backend {
  public:
    void setUp(const std::string& name, const CompanyOptions& options) const override {
        PgStore store(name, options.busyTimeout, 0);
        // A company as it should be is only read: the write lock would wait
        // for every transaction open on it (a posting batch).
        if (!needsMaking(store, options))
            return;
        store.exec("BEGIN", "Cannot set up the company's files");
        try {
            // One set-up at a time, even from two workstations at once; the
            // other's work is seen once the lock is held.
            store.exec("SELECT pg_advisory_xact_lock(" + std::to_string(kApplicationId) + "," +
                           std::to_string(kWriteLock) + ")",
                       "Cannot lock the company to set up its files");
            if (needsMaking(store, options))
                makeTables(store, marked(store));
            store.exec("COMMIT", "Cannot set up the company's files");
        } catch (...) {
            store.rollback();
            throw;
        }
    }

    std::unique_ptr<Store> connect(const std::string& name, const CompanyOptions& options,
                                   std::uint64_t generation) const override {
        return std::make_unique<PgStore>(name, options.busyTimeout, generation);
    }

    std::unique_ptr<HeldLock> runLock(const std::string& name, const std::string& lock,
                                      bool shared) const override {
        PGconn* conn = connectTo(name);
        std::string sql = std::string(shared ? "SELECT pg_try_advisory_lock_shared("
                                             : "SELECT pg_try_advisory_lock(") +
                          std::to_string(kApplicationId) + "," + std::to_string(runLockKey(lock)) +
                          ")";
        PGresult* result = PQexec(conn, sql.c_str());
        bool held = PQresultStatus(result) == PGRES_TUPLES_OK &&
                    std::string_view(PQgetvalue(result, 0, 0)) == "t";
        PQclear(result);
        if (!held) {
            PQfinish(conn);
            return nullptr;
        }
        return std::make_unique<SessionLock>(conn);
    }

    std::string display(const std::string& name) const override { return describe(parse(name)); }

  private:
    static std::string scalar(PgStore& store, const std::string& sql) {
        auto stmt = store.prepare(sql);
        if (stmt->step() != Step::Row)
            store.fail("Cannot read the company");
        return std::string(stmt->textAt(0));
    }

    static bool marked(PgStore& store) {
        return scalar(store,
                      "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() AND "
                      "tablename = '" +
                          std::string(kMarkTable) + "'") != "0";
    }

    // Whether the company must be made or migrated; throws CompanyError for
    // a database that is not one (or not yet, and may not be made).
    static bool needsMaking(PgStore& store, const CompanyOptions& options) {
        const std::string& where = store.where();
        if (!marked(store)) {
            if (scalar(store,
                       "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()") != "0")
                throw CompanyError("Not an SA company (another program's database): " + where);
            if (!options.createIfMissing)
                throw CompanyError("No such company: " + where);
            return true;
        }
        auto stmt =
            store.prepare("SELECT application_id, schema_version FROM " + std::string(kMarkTable));
        if (stmt->step() != Step::Row ||
            stmt->intAt(0) != static_cast<std::int64_t>(kApplicationId))
            throw CompanyError("Not an SA company (another program's database): " + where);
        auto version = stmt->intAt(1);
        if (version > kSchemaVersion)
            throw CompanyError("The company " + where + " was made by a newer SA (schema version " +
                               std::to_string(version) + ", this SA knows up to " +
                               std::to_string(kSchemaVersion) + ")");
        return version < kSchemaVersion;
    }

    // Tables, fields missing from an older version, keys; then the mark.
    static void makeTables(PgStore& store, bool marked) {
        for (const FileDecl& file : files()) {
            if (file.alias)
                continue;
            auto ddl = tableDdl(file, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY",
                                pgColumnType, true);
            store.exec(ddl[0], "Cannot make the file " + file.name);
            // Room left in each page, so that a record added into stays in
            // its page: the update then writes none of the table's indexes.
            if (file.rewritten)
                store.exec("ALTER TABLE " + quoteId(file.table) + " SET (fillfactor = 85)",
                           "Cannot make the file " + file.name);
            for (const FieldDecl& field : marked ? file.fields : std::vector<FieldDecl>{})
                store.exec("ALTER TABLE " + quoteId(file.table) + " ADD COLUMN IF NOT EXISTS " +
                               quoteId(field.name) + " " + pgColumnType(field),
                           "Cannot add the field " + file.prefix + ":" + field.name);
            for (std::size_t i = 1; i < ddl.size(); ++i)
                store.exec(ddl[i], "Cannot make the keys of " + file.name);
        }
        if (!marked)
            store.exec("CREATE TABLE " + std::string(kMarkTable) +
                           " (application_id BIGINT NOT NULL, schema_version INTEGER NOT NULL)",
                       "Cannot mark the company");
        store.exec("DELETE FROM " + std::string(kMarkTable), "Cannot mark the company");
        store.exec("INSERT INTO " + std::string(kMarkTable) + " VALUES (" +
                       std::to_string(kApplicationId) + "," + std::to_string(kSchemaVersion) + ")",
                   "Cannot mark the company");
    }
};

}  // namespace

const Backend& postgresBackend() {
    static const PgBackend backend;
    return backend;
}

}  // namespace sa::data::detail
