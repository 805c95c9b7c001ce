#pragma once
// The posting's view of the company's files: the fields of each side, the
// analysis record as its file holds it, and the reader that plans an invoice
// from its header, lines, customer or supplier and products. The posting run
// and the check of the stored analysis both read invoices through it, so
// both apply the same rules to the same fields.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/record.h"
#include "update/analysis_record.h"
#include "update/financial_year.h"
#include "update/posting_plan.h"

namespace sa::update {

// The fields of one side: sales (INHEAD, INLINE, CUSTOMER) or purchases
// (SUPPHEAD, SUPPLINE, SUPPLIER).
struct Side {
    data::KeyId byPosted, headByNumber;
    data::FieldId INHNO, DOCNO, DOCTYPE, PARTY, DATE, READY, POSTED;
    data::KeyId linesByHeader;
    data::FieldId L_INHNO, L_PROCODE, L_QTY, L_PRICE, L_DISCOUNT, L_TAX, L_COST;
    data::KeyId partyByNumber;
    data::FieldId P_NUMBER, P_GROUP;
};
const Side& side(Kind kind);

// `ANALYSIS`: its key and the fields of the key and the sixty buckets.
struct AnalysisFields {
    data::KeyId byKey;
    data::FieldId EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE;
    std::array<std::array<data::FieldId, kPeriods>, kMeasureCount> buckets{};
    AnalysisFields();
    // The field of one bucket, period 1..12 (unchecked).
    data::FieldId bucket(Measure measure, int period) const {
        return buckets[static_cast<std::size_t>(measure)][static_cast<std::size_t>(period - 1)];
    }
};
const AnalysisFields& ans();

void setKey(data::Buffer& buffer, const AnalysisKey& key);
// Into a record kept from row to row, so a long read allocates nothing.
void readInto(const data::Buffer& buffer, AnalysisRecord& record);
AnalysisRecord readRecord(const data::Buffer& buffer);
void writeRecord(data::Buffer& buffer, const AnalysisRecord& record);

// Plans invoices of one kind as they stand in the files. Products and
// customers or suppliers are fetched once each until forget(); once many
// are needed, the file is read whole in one read instead (its few fields
// the posting uses), while it is small enough to hold.
class InvoiceReader {
  public:
    InvoiceReader(Kind kind, const FinancialYear& year);
    Kind kind() const { return kind_; }
    const Side& fields() const { return s_; }

    // The header buffer positioned in posted-key order at the year start
    // among the ready headers with the posted mark `posted`.
    data::Buffer& headersFromYearStart(std::uint8_t posted) const;
    // The header in `head` as planned from.
    PlannedHeader header(const data::Buffer& head) const;
    // Fetches the customer or supplier and reads the lines by the header's
    // number, then plans (the header's date must lie in the year).
    InvoicePlan plan(const PlannedHeader& header);
    // Other programs may change products and customers between transactions.
    void forget();

  private:
    const Product* product(std::string_view code);
    bool party(std::int32_t number, std::string& group);
    void readLines(std::int32_t INHNO);
    // Whether the file was read whole into its map now or before.
    bool productsWhole();
    bool partiesWhole();

    Kind kind_;
    const FinancialYear& year_;
    const Side& s_;
    // Looked up by the line's code as it stands, without a copy of it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    std::unordered_map<std::string, std::optional<Product>, TextHash, std::equal_to<>> products_;
    std::unordered_map<std::int32_t, std::optional<std::string>> parties_;
    // Since forget(): fetches one by one, and whether the file is held whole
    // (a code not in the map is then not in the file).
    struct Held {
        std::size_t fetched = 0;
        bool whole = false;
        bool tooLarge = false;
    } productsHeld_, partiesHeld_;
    std::vector<InvoiceLine> lines_;
};

}  // namespace sa::update
