// Report views: one SELECT per page over the primary file, outer-joined to
// its related files, filtered by bound values, in key order.
#include "data/view.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "data/store.h"

namespace sa::data {

using detail::quoteId;

namespace {

constexpr std::size_t kFirstPage = 64;
constexpr std::size_t kLargestPage = 1024;
// A sort on fields no key holds costs a pass over the file per page: a
// small business's customer file is sorted once.
constexpr std::size_t kFirstSortedPage = 8192;
constexpr std::size_t kLargestSortedPage = 16384;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

Decimal operandNumber(const Operand& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return Decimal(static_cast<long long>(*n));
    if (const auto* d = std::get_if<Decimal>(&value))
        return *d;
    return textAsNumber(std::get<std::string>(value));
}

std::string operandText(const Operand& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return std::to_string(*n);
    if (const auto* d = std::get_if<Decimal>(&value))
        return d->toString();
    std::string_view text = std::get<std::string>(value);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

Decimal floorOf(const Decimal& v) {
    Decimal t = v.truncated(0);
    return (v.isNegative() && t != v) ? t - Decimal(1) : t;
}
Decimal ceilOf(const Decimal& v) {
    Decimal t = v.truncated(0);
    return (!v.isNegative() && t != v) ? t + Decimal(1) : t;
}

std::int64_t clamp64(const Decimal& v) {
    static const Decimal lo(std::numeric_limits<long long>::min());
    static const Decimal hi(std::numeric_limits<long long>::max());
    if (v < lo)
        return std::numeric_limits<std::int64_t>::min();
    if (v > hi)
        return std::numeric_limits<std::int64_t>::max();
    return v.toInt64();
}

Decimal pow10(int places) {
    Decimal p(1);
    for (int i = 0; i < places; ++i)
        p = p * Decimal(10);
    return p;
}

const char* sqlOperator(Compare c) {
    switch (c) {
        case Compare::Equal:
            return "=";
        case Compare::NotEqual:
            return "<>";
        case Compare::Less:
            return "<";
        case Compare::LessOrEqual:
            return "<=";
        case Compare::Greater:
            return ">";
        case Compare::GreaterOrEqual:
            return ">=";
    }
    return "=";
}

// A filter value as bound: a text, or a number scaled by the field's places.
struct Bind {
    bool isText = false;
    std::string text;
    std::int64_t number = 0;
    int places = 0;
};

void bind(detail::Statement& stmt, int param, const Bind& b) {
    if (b.isText)
        stmt.bindText(param, b.text);
    else if (b.places > 0)
        stmt.bindDecimal(param, b.number, b.places);
    else
        stmt.bindInt(param, b.number);
}

}  // namespace

Decimal textAsNumber(std::string_view text) {
    auto value = Decimal::tryParse(trimmed(text));
    return value ? *value : Decimal{};
}

int compareNumberText(const Decimal& number, std::string_view text) {
    auto order = number <=> textAsNumber(text);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

struct View::State {
    ViewSpec spec;
    std::vector<FileId> files;         // primary, then each join
    std::vector<std::string> aliases;  // p, j1, j2...
    // Per file: the fields read, ascending, and those left blank (none when
    // the file is read whole).
    std::vector<std::vector<int>> columns;
    std::vector<std::vector<int>> blanks;
    std::string from;   // FROM ... LEFT JOIN ...
    std::string where;  // the filter, with ? for binds
    std::vector<Bind> binds;
    // The same without the bounds the keyset position implies (keysetImplies).
    std::string laterWhere;
    std::vector<Bind> laterBinds;
    std::vector<int> orderFields;  // of the primary
    bool descending = false;

    // Keyset position: the last row read.
    bool started = false;
    bool finished = false;
    std::vector<Bind> after;
    std::int64_t afterRow = 0;
    // Page read ahead, row after row in two flat arrays: per file its row id
    // (0 = no record) and the slots of its columns, the file's from
    // slotStart. Rows past pageRows keep their storage for reuse, so a page
    // costs no allocation per row.
    std::vector<std::int64_t> pageIds;
    std::vector<Buffer::Slot> pageSlots;
    std::vector<std::size_t> slotStart;
    std::size_t rowWidth = 0;  // slots per row
    std::size_t pageRows = 0;
    // The sums, row after row as scaled integers, and the page's row last
    // moved into the buffers (none before the first).
    std::vector<int> sumPlaces;
    std::vector<std::int64_t> pageSums;
    std::optional<std::size_t> sumRow;
    // The page statements, the first and the following, kept for the
    // connection they were prepared on: a view refiltered per master record
    // prepares them once.
    struct Kept {
        std::string sql;
        std::unique_ptr<detail::Statement> stmt;
    };
    Kept firstPage, laterPage;
    const detail::Store* preparedOn = nullptr;
    std::uint64_t preparedGeneration = 0;

    detail::Statement& statement(detail::Store& c, bool later, const std::string& sql) {
        if (preparedOn != &c || preparedGeneration != c.generation()) {
            firstPage = {};
            laterPage = {};
            preparedOn = &c;
            preparedGeneration = c.generation();
        }
        Kept& kept = later ? laterPage : firstPage;
        if (!kept.stmt || kept.sql != sql) {
            kept.stmt.reset();
            kept.stmt = c.prepare(sql);
            kept.sql = sql;
        }
        return *kept.stmt;
    }
    std::size_t pageNext = 0;
    std::size_t pageSize = kFirstPage;
    std::size_t largestPage = kLargestPage;
    std::uint64_t pageVersion = 0;
    bool pageLast = false;  // the page held every remaining row

    // The row the statement stands on, into the page after its last row.
    void readRow(detail::Statement& stmt) {
        const std::size_t r = pageRows++;
        if (pageIds.size() < pageRows * files.size()) {
            pageIds.resize(pageRows * files.size());
            pageSlots.resize(pageRows * rowWidth);
        }
        int column = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileDecl& d = decl(files[i]);
            bool present = !stmt.isNull(column);
            pageIds[r * files.size() + i] = present ? stmt.intAt(column) : 0;
            ++column;
            const std::vector<int>& read = columns[i];
            if (present) {
                Buffer::Slot* slots = pageSlots.data() + r * rowWidth + slotStart[i];
                for (std::size_t k = 0; k < read.size(); ++k)
                    detail::readSlot(stmt, column + static_cast<int>(k),
                                     d.fields[static_cast<std::size_t>(read[k])], slots[k]);
            }
            column += static_cast<int>(read.size());
        }
        if (sumPlaces.empty())
            return;
        if (pageSums.size() < pageRows * sumPlaces.size())
            pageSums.resize(pageRows * sumPlaces.size());
        for (std::size_t k = 0; k < sumPlaces.size(); ++k, ++column) {
            const std::optional<std::int64_t> sum = stmt.sumAt(column, sumPlaces[k]);
            if (!sum)
                throw DataError("The view of " + decl(spec.primary).name + " cannot add up " +
                                sumName(k) + ": the sum is too large");
            pageSums[r * sumPlaces.size() + k] = *sum;
        }
    }

    std::string sumName(std::size_t k) const {
        std::string names;
        for (FieldId f : spec.sums[k])
            names += (names.empty() ? "" : "+") + decl(f.file).fieldName(f.index);
        return names;
    }

    // Each sum's fields the same Decimal scale, of files the view reads.
    void checkSums() {
        for (std::size_t k = 0; k < spec.sums.size(); ++k) {
            int places = -1;
            for (FieldId f : spec.sums[k]) {
                columnRef(f);  // a file of the view
                const FieldDecl& fd = decl(f.file).fields.at(static_cast<std::size_t>(f.index));
                if (fd.type != FieldType::Decimal || (places >= 0 && fd.spec.places != places))
                    throw DataError("The view of " + decl(spec.primary).name + " cannot add up " +
                                    sumName(k) + ": only decimals of one scale add up");
                places = fd.spec.places;
            }
            if (places < 0)
                throw DataError("The view of " + decl(spec.primary).name +
                                " is asked for a sum of no fields");
            sumPlaces.push_back(places);
        }
    }

    // Row r of the page into the buffers: a file without a record cleared,
    // the fields not read blank.
    void moveRow(std::size_t r) {
        const std::int64_t* ids = &pageIds[r * files.size()];
        for (std::size_t i = 0; i < files.size(); ++i) {
            Buffer& b = buffer(files[i]);
            if (ids[i] == 0) {
                b.clear();
                continue;
            }
            std::vector<Buffer::Slot>& into = b.slots();
            const std::vector<int>& read = columns[i];
            Buffer::Slot* slots = pageSlots.data() + r * rowWidth + slotStart[i];
            // A number field's text is always empty: only its number moves.
            const FileDecl& d = decl(files[i]);
            for (std::size_t k = 0; k < read.size(); ++k) {
                const auto f = static_cast<std::size_t>(read[k]);
                if (d.fields[f].type == FieldType::String)
                    into[f].text.swap(slots[k].text);
                else
                    into[f].number = slots[k].number;
            }
            for (int f : blanks[i]) {
                into[static_cast<std::size_t>(f)].number = 0;
                into[static_cast<std::size_t>(f)].text.clear();
            }
            b.setCurrent(ids[i]);
            b.setPartial(!blanks[i].empty());
        }
        afterRow = ids[0];
        sumRow = r;
    }

    // The keyset position: the order fields of the row just read, in place,
    // so that its texts keep their storage row after row.
    void keepPosition(const FileDecl& primary) {
        const Buffer& p = buffer(spec.primary);
        after.resize(orderFields.size());
        for (std::size_t k = 0; k < orderFields.size(); ++k) {
            const auto f = static_cast<std::size_t>(orderFields[k]);
            const Buffer::Slot& slot = p.slots()[f];
            const FieldDecl& fd = primary.fields[f];
            Bind& at = after[k];
            at.isText = fd.type == FieldType::String;
            if (at.isText)
                at.text.assign(slot.text);
            else
                at.number = slot.number;
            at.places = fd.type == FieldType::Decimal ? fd.spec.places : 0;
        }
    }

    std::string columnRef(FieldId f) const {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i] == f.file)
                return aliases[i] + "." +
                       quoteId(decl(f.file).fields[static_cast<std::size_t>(f.index)].name);
        }
        throw DataError("The view of " + decl(spec.primary).name + " has no field " +
                        decl(f.file).fieldName(f.index) + " (join its file first)");
    }

    std::string selectList() const {
        std::string out;
        for (std::size_t i = 0; i < files.size(); ++i) {
            out += (i ? "," : "") + aliases[i] + ".\"ROW_ID\"";
            const FileDecl& d = decl(files[i]);
            for (int f : columns[i])
                out += "," + aliases[i] + "." + quoteId(d.fields[static_cast<std::size_t>(f)].name);
        }
        // A joined file without a record adds up to NULL, read as 0.
        for (const std::vector<FieldId>& sum : spec.sums) {
            out += ",(";
            for (std::size_t k = 0; k < sum.size(); ++k)
                out += (k ? "+" : "") + columnRef(sum[k]);
            out += ")";
        }
        return out;
    }

    // The filter's SQL and its bound values, for the first page and for
    // the pages after it.
    void setFilter(const std::vector<Condition>& filter) {
        where.clear();
        binds.clear();
        laterWhere.clear();
        laterBinds.clear();
        for (const Condition& c : filter) {
            std::string term;
            std::optional<Bind> value;
            filterTerm(c, term, value);
            addTerm(where, binds, term, value);
            if (!keysetImplies(c))
                addTerm(laterWhere, laterBinds, term, value);
        }
    }

    static void addTerm(std::string& sql, std::vector<Bind>& values, const std::string& term,
                        const std::optional<Bind>& value) {
        if (!sql.empty())
            sql += " AND ";
        sql += term;
        if (value)
            values.push_back(*value);
    }

    // A bound on the first order field that the last row read met: every
    // later row lies beyond that row, so beyond the bound too. Left out of
    // the later pages, it no longer stands in for the keyset position as
    // where SQLite starts in the key, which made each page read the key
    // again from the bound up to the position.
    bool keysetImplies(const Condition& c) const {
        if (orderFields.empty() || !(c.field.file == spec.primary) ||
            c.field.index != orderFields.front() || c.prefix > 0)
            return false;
        if (descending)
            return c.compare == Compare::Less || c.compare == Compare::LessOrEqual;
        return c.compare == Compare::Greater || c.compare == Compare::GreaterOrEqual;
    }

    void filterTerm(const Condition& c, std::string& term, std::optional<Bind>& value) const {
        const FieldDecl& fd = decl(c.field.file).fields.at(static_cast<std::size_t>(c.field.index));
        bool joined = !(c.field.file == spec.primary);
        std::string column = columnRef(c.field);
        if (fd.type == FieldType::String) {
            std::string text = operandText(c.value);
            if (joined)
                column = "COALESCE(" + column + ",'')";
            if (c.prefix > 0) {
                column = "substr(" + column + ",1," + std::to_string(c.prefix) + ")";
                // The operand's first characters, counted as the field's.
                std::size_t chars = 0, cut = 0;
                for (; cut < text.size(); ++cut) {
                    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 &&
                        chars++ == static_cast<std::size_t>(c.prefix))
                        break;
                }
                text.resize(cut);
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
            }
            term = column + " " + sqlOperator(c.compare) + " ?";
            value = Bind{true, text, 0};
            return;
        }
        if (joined)
            column = "COALESCE(" + column + ",0)";
        int places = fd.type == FieldType::Decimal ? fd.spec.places : 0;
        Decimal target = operandNumber(c.value) * pow10(places);
        bool whole = target == target.truncated(0);
        Compare op = c.compare;
        if (!whole && (op == Compare::Equal || op == Compare::NotEqual)) {
            term = op == Compare::Equal ? "1=0" : "1=1";
            return;
        }
        Decimal bound = target;
        if (!whole)
            bound = (op == Compare::GreaterOrEqual || op == Compare::Less) ? ceilOf(target)
                                                                           : floorOf(target);
        term = column + " " + sqlOperator(op) + " ?";
        value = Bind{false, {}, clamp64(bound), places};
    }

    // Which fields of each file a row brings: those the view was asked to read.
    void chooseColumns(const std::vector<FieldId>& reads) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileDecl& d = decl(files[i]);
            std::vector<bool> wanted(d.fields.size(), false);
            bool named = false;
            for (FieldId f : reads) {
                if (!(f.file == files[i]))
                    continue;
                if (f.index < 0 || static_cast<std::size_t>(f.index) >= d.fields.size())
                    throw DataError("The view of " + decl(spec.primary).name +
                                    " reads a field that " + d.name + " does not have");
                wanted[static_cast<std::size_t>(f.index)] = true;
                named = true;
            }
            if (i == 0) {
                for (int f : orderFields)
                    wanted[static_cast<std::size_t>(f)] = true;
            }
            std::vector<int> read, blank;
            for (std::size_t f = 0; f < d.fields.size(); ++f)
                (!named || wanted[f] ? read : blank).push_back(static_cast<int>(f));
            columns.push_back(std::move(read));
            blanks.push_back(std::move(blank));
        }
    }
};

View::View(ViewSpec spec) : state_(std::make_unique<State>()) {
    State& s = *state_;
    const FileDecl& primary = decl(spec.primary);
    if (spec.order.index >= 0) {
        if (spec.order.file != spec.primary ||
            static_cast<std::size_t>(spec.order.index) >= primary.keys.size())
            throw DataError("The view of " + primary.name + " is ordered by a key of another file");
        const KeyDecl& k = primary.keys[static_cast<std::size_t>(spec.order.index)];
        s.orderFields = k.fields;
        s.descending = k.descending;
    }
    if (!spec.sortBy.empty()) {
        s.orderFields.clear();
        s.descending = false;
        for (FieldId f : spec.sortBy) {
            if (f.file != spec.primary || f.index < 0 ||
                static_cast<std::size_t>(f.index) >= primary.fields.size())
                throw DataError("The view of " + primary.name +
                                " is sorted by a field of another file");
            s.orderFields.push_back(f.index);
        }
        s.pageSize = kFirstSortedPage;
        s.largestPage = kLargestSortedPage;
    }
    s.files.push_back(spec.primary);
    s.aliases.push_back("p");
    s.from = quoteId(primary.table) + " p";
    for (std::size_t j = 0; j < spec.joins.size(); ++j) {
        FieldId to = spec.joins[j];
        const FileDecl& jd = decl(to.file);
        const RelationDecl* relation = nullptr;
        for (const RelationDecl& r : relations()) {
            // A relation to a main file serves its alias too.
            if (detail::tableOf(r.file) == detail::tableOf(spec.primary.index) &&
                detail::tableOf(r.related) == detail::tableOf(to.file.index) &&
                decl(FileId{r.related}).fields[static_cast<std::size_t>(r.relatedField)].name ==
                    jd.fields[static_cast<std::size_t>(to.index)].name)
                relation = &r;
        }
        if (relation == nullptr)
            throw DataError("The view of " + primary.name + " cannot join " +
                            jd.fieldName(to.index) + ": no relation");
        std::string alias = "j" + std::to_string(j + 1);
        const std::string& fromColumn =
            primary.fields[static_cast<std::size_t>(relation->field)].name;
        s.files.push_back(to.file);
        s.aliases.push_back(alias);
        s.from += " LEFT JOIN " + quoteId(jd.table) + " " + alias + " ON " + alias + "." +
                  quoteId(jd.fields[static_cast<std::size_t>(to.index)].name) + " = p." +
                  quoteId(fromColumn);
    }
    s.spec = std::move(spec);
    s.setFilter(s.spec.filter);
    for (FieldId f : s.spec.reads) {
        if (std::find(s.files.begin(), s.files.end(), f.file) == s.files.end())
            throw DataError("The view of " + primary.name + " reads " +
                            decl(f.file).fieldName(f.index) + " (join its file first)");
    }
    s.chooseColumns(s.spec.reads);
    s.checkSums();
    for (const std::vector<int>& read : s.columns) {
        s.slotStart.push_back(s.rowWidth);
        s.rowWidth += read.size();
    }
}

View::~View() = default;
View::View(View&&) noexcept = default;
View& View::operator=(View&&) noexcept = default;

const ViewSpec& View::spec() const {
    return state_->spec;
}

void View::refilter(std::vector<Condition> filter) {
    State& s = *state_;
    s.setFilter(filter);
    s.spec.filter = std::move(filter);
    reset();
}

void View::reset() {
    State& s = *state_;
    s.started = false;
    s.finished = false;
    s.after.clear();
    s.afterRow = 0;
    s.pageRows = 0;
    s.pageNext = 0;
    s.pageSize = s.spec.sortBy.empty() ? kFirstPage : kFirstSortedPage;
    s.pageLast = false;
}

Decimal View::sum(std::span<const FieldId> fields) const {
    const State& s = *state_;
    for (std::size_t k = 0; k < s.spec.sums.size(); ++k) {
        const std::vector<FieldId>& sum = s.spec.sums[k];
        if (std::equal(sum.begin(), sum.end(), fields.begin(), fields.end()))
            return s.sumRow ? Decimal::fromParts(s.pageSums[*s.sumRow * s.sumPlaces.size() + k],
                                                 s.sumPlaces[k])
                            : Decimal{};
    }
    throw DataError("The view of " + decl(s.spec.primary).name + " was not asked for that sum");
}

std::int64_t View::count() const {
    const State& s = *state_;
    auto& c = detail::connection();
    std::string sql =
        "SELECT count(*) FROM " + s.from + (s.where.empty() ? "" : " WHERE " + s.where);
    auto stmt = c.prepare(sql);
    for (std::size_t i = 0; i < s.binds.size(); ++i)
        bind(*stmt, static_cast<int>(i) + 1, s.binds[i]);
    if (stmt->step() != detail::Step::Row)
        c.fail("Cannot count the view of " + decl(s.spec.primary).name);
    return stmt->intAt(0);
}

Result View::next() {
    State& s = *state_;
    if (s.finished)
        return Result::End;
    auto& c = detail::connection();
    int table = detail::tableOf(s.spec.primary.index);
    const FileDecl& primary = decl(s.spec.primary);
    if (s.pageNext >= s.pageRows || s.pageVersion != c.version(table)) {
        bool stale = s.pageNext < s.pageRows;
        if (!stale && s.pageLast && s.pageRows > 0) {
            s.finished = true;
            return Result::End;
        }
        if (s.pageRows > 0 && !stale)
            s.pageSize = std::min(s.largestPage, s.pageSize * 2);
        s.pageRows = 0;
        s.pageNext = 0;
        s.pageVersion = c.version(table);

        bool ascending = !s.descending;
        std::string tuple, order;
        for (int f : s.orderFields) {
            std::string col = "p." + quoteId(primary.fields[static_cast<std::size_t>(f)].name);
            tuple += col + ",";
            order += col + (ascending ? "," : " DESC,");
        }
        tuple += "p.\"ROW_ID\"";
        order += ascending ? "p.\"ROW_ID\"" : "p.\"ROW_ID\" DESC";
        std::string where = s.started ? s.laterWhere : s.where;
        if (s.started) {
            std::string params;
            for (std::size_t i = 0; i <= s.orderFields.size(); ++i)
                params += i ? ",?" : "?";
            where += std::string(where.empty() ? "" : " AND ") + "(" + tuple + ") " +
                     (ascending ? ">" : "<") + " (" + params + ")";
        }
        // A sort bounded by a LIMIT keeps its rows in a B-tree, row by row;
        // unbounded it is SQLite's merge sort, several times faster, and the
        // page ends where the reader stops stepping.
        const bool limited = s.spec.sortBy.empty() || !c.stepsLazily();
        std::string sql = "SELECT " + s.selectList() + " FROM " + s.from +
                          (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + order +
                          (limited ? " LIMIT ?" : "");
        detail::Statement* stmt = &s.statement(c, s.started, sql);
        detail::Reset done{*stmt};
        int param = 1;
        for (const Bind& b : s.started ? s.laterBinds : s.binds)
            bind(*stmt, param++, b);
        if (s.started) {
            for (const Bind& b : s.after)
                bind(*stmt, param++, b);
            stmt->bindInt(param++, s.afterRow);
        }
        if (limited)
            stmt->bindInt(param, static_cast<std::int64_t>(s.pageSize));
        // Room for the whole page at once: rows moved as the arrays grew cost
        // more than reading them, and untouched room costs nothing.
        s.pageIds.reserve(s.pageSize * s.files.size());
        s.pageSlots.reserve(s.pageSize * s.rowWidth);
        s.pageSums.reserve(s.pageSize * s.sumPlaces.size());
        detail::Step step = detail::Step::Done;
        while (s.pageRows < s.pageSize && (step = stmt->step()) == detail::Step::Row) {
            s.readRow(*stmt);
        }
        if (step != detail::Step::Done && step != detail::Step::Row)
            c.fail("Cannot read the view of " + primary.name);
        s.pageLast = s.pageRows < s.pageSize;
        if (s.pageRows == 0) {
            s.finished = true;
            return Result::End;
        }
    }
    s.moveRow(s.pageNext++);
    s.keepPosition(primary);
    s.started = true;
    return Result::Ok;
}

}  // namespace sa::data
