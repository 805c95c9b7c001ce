/*
 * Reads invoices, parties and products through the data layer's file buffers and hands them to the
 * planning functions as plain values. A caller positions the headers with headersFromYearStart,
 * copies one out with header and passes it to plan, which looks up the party, reads the lines and
 * resolves products while planning. Lookups are remembered, misses included, and after enough
 * single fetches a small file is loaded whole; forget drops all of that together. The remaining
 * functions move analysis records between a buffer and memory, using field handles resolved once.
 */
#include "update/invoice_files.h"

#include "data/company.h"
#include "data/view.h"

namespace sa::update {

using data::Buffer;
using data::FieldId;
using data::KeyId;
using data::Result;

namespace {

struct ProductFields {
    KeyId byCode = data::key("PRO:PROCODE_KEY");
    FieldId PROCODE = data::field("PRO:PROCODE"), PGRCODE = data::field("PRO:PGRCODE"),
            PURCH_ANALYSIS = data::field("PRO:PURCH_ANALYSIS");
};

// Built on the first call and kept, so the lookups by name happen once and not for each product
// read.
const ProductFields& pro() {
    static const ProductFields fields;
    return fields;
}

// The values are matched to Side's members by position. Most neighbours share the type FieldId, so
// two swapped entries would still compile and make the posting read the wrong field; keep both
// lists in the order in which Side declares its members.
Side makeSide(Kind kind) {
    using data::field;
    using data::key;
    if (kind == Kind::Sales) {
        return {key("INH:SAUPDATED_KEY"), key("INH:INHNO_KEY"), field("INH:INHNO"),
                field("INH:DOCNO"),       field("INH:DOCTYPE"), field("INH:CUSNO"),
                field("INH:DATE"),        field("INH:READY"),   field("INH:SAUPDATED"),
                key("INL:INHNO_KEY"),     field("INL:INHNO"),   field("INL:PROCODE"),
                field("INL:QTY"),         field("INL:PRICE"),   field("INL:DISCOUNT"),
                field("INL:TAX"),         field("INL:COST"),    key("CUS:CUSNO_KEY"),
                field("CUS:CUSNO"),       field("CUS:CGRCODE")};
    }
    return {key("SHD:PAUPDATED_KEY"), key("SHD:INHNO_KEY"), field("SHD:INHNO"),
            field("SHD:DOCNO"),       field("SHD:DOCTYPE"), field("SHD:SUPNO"),
            field("SHD:DATE"),        field("SHD:READY"),   field("SHD:PAUPDATED"),
            key("SNL:INHNO_KEY"),     field("SNL:INHNO"),   field("SNL:PROCODE"),
            field("SNL:QTY"),         field("SNL:PRICE"),   field("SNL:DISCOUNT"),
            field("SNL:TAX"),         field("SNL:COST"),    key("SUP:SUPNO_KEY"),
            field("SUP:SUPNO"),       field("SUP:SGRCODE")};
}

// A file read whole once this many of its records were fetched one by one,
// when it holds at most kWholeRecords: a read of the whole file costs about
// as much as a few hundred fetches. Fewer than the fetches after which the
// data files read a file whole themselves, every field of it, which would
// hold a second, far larger copy.
constexpr std::size_t kWholeAfter = 48;
constexpr std::size_t kWholeRecords = 50000;

// Reads the `reads` fields of every record of `byKey`'s file in key order
// into its buffer, calling `row` for each; false when the file holds more
// than kWholeRecords (what was read stays read).
bool readWhole(KeyId byKey, std::vector<FieldId> reads, const std::function<void()>& row) {
    data::View all({.primary = byKey.file, .order = byKey, .reads = std::move(reads)});
    std::size_t n = 0;
    while (all.next() == Result::Ok) {
        // Counted before the row is taken: a file of exactly 50000 records is accepted, while
        // record 50001 ends the read without reaching the map.
        if (++n > kWholeRecords)
            return false;
        row();
    }
    return true;
}

// Whether the file is held whole in its map: read it now when enough were
// fetched one by one.
template <typename Held>
bool holdWhole(Held& held, KeyId byKey, std::vector<FieldId> reads,
               const std::function<void()>& row) {
    // After 48 single fetches, the next lookup that misses the map starts the whole read. A file
    // found too large is marked so, otherwise every later miss would read 50000 records again; its
    // lookups go on one by one. Rows already taken from it stay in the map, where they are valid
    // hits, but a miss then proves nothing.
    if (held.whole || held.tooLarge || held.fetched < kWholeAfter)
        return held.whole;
    held.whole = readWhole(byKey, std::move(reads), row);
    held.tooLarge = !held.whole;
    return held.whole;
}

}  // namespace

// Both sides live until the program ends, which lets InvoiceReader keep a reference to the one it
// uses.
const Side& side(Kind kind) {
    static const Side sales = makeSide(Kind::Sales);
    static const Side purchases = makeSide(Kind::Purchases);
    return kind == Kind::Sales ? sales : purchases;
}

AnalysisFields::AnalysisFields()
    : byKey(data::key("ANS:ANALYSIS_KEY")),
      EOY(data::field("ANS:EOY")),
      TYPE(data::field("ANS:TYPE")),
      SUPCUSNO(data::field("ANS:SUPCUSNO")),
      GRPCODE(data::field("ANS:GRPCODE")),
      PROCODE(data::field("ANS:PROCODE")),
      PGRCODE(data::field("ANS:PGRCODE")) {
    // Periods count from 1 and the array from 0, hence p - 1 here and wherever buckets is indexed.
    for (Measure m : kMeasures)
        for (int p = 1; p <= kPeriods; ++p)
            buckets[static_cast<std::size_t>(m)][static_cast<std::size_t>(p - 1)] =
                data::field("ANS:" + bucketFieldName(m, p));
}

const AnalysisFields& ans() {
    static const AnalysisFields fields;
    return fields;
}

// Sets the six key fields and leaves the buckets in the buffer as they were; writeRecord fills
// those as well.
void setKey(Buffer& buffer, const AnalysisKey& key) {
    const AnalysisFields& f = ans();
    buffer.setText(f.EOY, key.EOY);
    buffer.setText(f.TYPE, key.TYPE);
    buffer.setNumber(f.SUPCUSNO, key.SUPCUSNO);
    buffer.setText(f.GRPCODE, key.GRPCODE);
    buffer.setText(f.PROCODE, key.PROCODE);
    buffer.setText(f.PGRCODE, key.PGRCODE);
}

// Assigns every key field and all sixty buckets, so a record reused for the next row keeps nothing
// of the row before.
void readInto(const Buffer& buffer, AnalysisRecord& record) {
    const AnalysisFields& f = ans();
    record.EOY = buffer.text(f.EOY);
    record.TYPE = buffer.text(f.TYPE);
    record.SUPCUSNO = buffer.number(f.SUPCUSNO);
    record.GRPCODE = buffer.text(f.GRPCODE);
    record.PROCODE = buffer.text(f.PROCODE);
    record.PGRCODE = buffer.text(f.PGRCODE);
    for (Measure m : kMeasures)
        for (int p = 1; p <= kPeriods; ++p)
            record.buckets(m)[p] = buffer.decimal(
                f.buckets[static_cast<std::size_t>(m)][static_cast<std::size_t>(p - 1)]);
}

AnalysisRecord readRecord(const Buffer& buffer) {
    AnalysisRecord record;
    readInto(buffer, record);
    return record;
}

// Changes the buffer alone; storing the record in the file is left to the caller.
void writeRecord(Buffer& buffer, const AnalysisRecord& record) {
    const AnalysisFields& f = ans();
    setKey(buffer, record.key());
    for (Measure m : kMeasures)
        for (int p = 1; p <= kPeriods; ++p)
            buffer.setDecimal(
                f.buckets[static_cast<std::size_t>(m)][static_cast<std::size_t>(p - 1)],
                record.buckets(m)[p]);
}

// The year is held by reference, so it must outlive the reader.
InvoiceReader::InvoiceReader(Kind kind, const FinancialYear& year)
    : kind_(kind), year_(year), s_(side(kind)) {}

Buffer& InvoiceReader::headersFromYearStart(std::uint8_t posted) const {
    Buffer& head = data::buffer(s_.byPosted.file);
    // The buffer may still hold another header, so it is cleared before the start values are set;
    // all three must be in place before position uses them. Starting at the year start spares the
    // caller the earlier headers.
    head.clear();
    head.setByte(s_.READY, 1);
    head.setByte(s_.POSTED, posted);
    head.setDate(s_.DATE, year_.yearStart());
    head.position(s_.byPosted);
    return head;
}

// Copies the values out, so the planned header stays as it was when the buffer moves to another
// record.
PlannedHeader InvoiceReader::header(const Buffer& head) const {
    return {head.number(s_.INHNO), head.number(s_.DOCNO), head.number(s_.PARTY), head.date(s_.DATE),
            std::string(head.text(s_.DOCTYPE))};
}

// The maps and their states must be reset together: with whole still true over an empty map, every
// product and party would be reported as missing. Pointers returned by product end here too.
void InvoiceReader::forget() {
    products_.clear();
    parties_.clear();
    productsHeld_ = {};
    partiesHeld_ = {};
}

// The callback reads the file's buffer, which holds the current record at each call. An entry
// fetched earlier is not overwritten, even one that says the code is missing, so an answer stays
// the same until forget.
bool InvoiceReader::productsWhole() {
    const Buffer& buffer = data::buffer(pro().byCode.file);
    return holdWhole(productsHeld_, pro().byCode,
                     {pro().PROCODE, pro().PGRCODE, pro().PURCH_ANALYSIS}, [&] {
                         // The key is unique: the first record of a code is the one a fetch reads.
                         products_.try_emplace(std::string(buffer.text(pro().PROCODE)),
                                               Product{std::string(buffer.text(pro().PROCODE)),
                                                       std::string(buffer.text(pro().PGRCODE)),
                                                       buffer.byteValue(pro().PURCH_ANALYSIS)});
                     });
}

bool InvoiceReader::partiesWhole() {
    const Buffer& buffer = data::buffer(s_.partyByNumber.file);
    return holdWhole(partiesHeld_, s_.partyByNumber, {s_.P_NUMBER, s_.P_GROUP}, [&] {
        parties_.try_emplace(buffer.number(s_.P_NUMBER), std::string(buffer.text(s_.P_GROUP)));
    });
}

// Returns a pointer into the map, or null for a code the file does not hold. Map entries do not
// move when others are added, so the pointer stays valid until forget.
const Product* InvoiceReader::product(std::string_view code) {
    auto found = products_.find(code);
    // The whole read is considered on a miss alone. Once the file is held whole, a second miss is
    // final and needs no fetch.
    if (found == products_.end() && productsWhole()) {
        found = products_.find(code);
        if (found == products_.end())
            return nullptr;
    }
    if (found == products_.end()) {
        ++productsHeld_.fetched;
        Buffer& buffer = data::buffer(pro().byCode.file);
        buffer.clear();
        buffer.setText(pro().PROCODE, code);
        std::optional<Product> result;
        Result r = buffer.tryFetch(pro().byCode);
        if (r == Result::Ok) {
            result = Product{std::string(buffer.text(pro().PROCODE)),
                             std::string(buffer.text(pro().PGRCODE)),
                             buffer.byteValue(pro().PURCH_ANALYSIS)};
        } else if (r != Result::NotFound) {
            // NotFound is an answer and is remembered as an empty entry; other failures throw
            // before anything is stored, so a failed read is never taken for a missing product.
            throw data::DataError(buffer.lastError());
        }
        // Stored under the code as asked for, so the same line text finds it next time.
        found = products_.emplace(std::string(code), std::move(result)).first;
    }
    return found->second ? &*found->second : nullptr;
}

// Works like product, for customers or suppliers by number. The group is copied out when the party
// exists and left untouched when the result is false.
bool InvoiceReader::party(std::int32_t number, std::string& group) {
    auto found = parties_.find(number);
    if (found == parties_.end() && partiesWhole()) {
        found = parties_.find(number);
        if (found == parties_.end())
            return false;
    }
    if (found == parties_.end()) {
        ++partiesHeld_.fetched;
        Buffer& buffer = data::buffer(s_.partyByNumber.file);
        buffer.clear();
        buffer.setNumber(s_.P_NUMBER, number);
        std::optional<std::string> value;
        Result r = buffer.tryFetch(s_.partyByNumber);
        if (r == Result::Ok)
            value = std::string(buffer.text(s_.P_GROUP));
        else if (r != Result::NotFound)
            throw data::DataError(buffer.lastError());
        found = parties_.emplace(number, std::move(value)).first;
    }
    if (!found->second)
        return false;
    group = *found->second;
    return true;
}

// Replaces the lines of the invoice before. Their order here gives the line positions that the
// plan records for skipped lines.
void InvoiceReader::readLines(std::int32_t INHNO) {
    lines_.clear();
    Buffer& buffer = data::buffer(s_.linesByHeader.file);
    buffer.clear();
    buffer.setNumber(s_.L_INHNO, INHNO);
    Result r = buffer.readEqual(s_.linesByHeader, [&] {
        lines_.push_back({INHNO, std::string(buffer.text(s_.L_PROCODE)), buffer.decimal(s_.L_QTY),
                          buffer.decimal(s_.L_PRICE), buffer.decimal(s_.L_DISCOUNT),
                          buffer.decimal(s_.L_TAX), buffer.decimal(s_.L_COST)});
    });
    if (r != Result::Ok)
        throw data::DataError(buffer.lastError());
}

// A missing party is passed on as an empty optional and becomes the plan's status, not an
// exception; read failures do throw. The planner works directly on lines_, which the next call
// overwrites.
InvoicePlan InvoiceReader::plan(const PlannedHeader& header) {
    std::string group;
    bool found = party(header.party, group);
    readLines(header.INHNO);
    auto products = [this](std::string_view code) { return product(code); };
    if (kind_ == Kind::Sales) {
        std::optional<Customer> customer;
        if (found)
            customer = Customer{header.party, group};
        return planSalesInvoice(
            year_, {header.INHNO, header.DOCNO, header.DOCTYPE, header.party, header.DATE},
            customer, lines_, products);
    }
    std::optional<Supplier> supplier;
    if (found)
        supplier = Supplier{header.party, group};
    return planSupplierInvoice(
        year_, {header.INHNO, header.DOCNO, header.DOCTYPE, header.party, header.DATE}, supplier,
        lines_, products);
}

}  // namespace sa::update
