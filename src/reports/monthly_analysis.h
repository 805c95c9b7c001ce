#pragma once
// The three monthly analyses (product by customer, supplier by product,
// customer by product) as one nested read-and-print: the view walks the
// master file; for each master record the analysis rows of its code or
// number, kind and chosen year are read in the analysis key's order and
// printed one band each (amount, quantity or both, as CHOICEQTYAMT says),
// their period totals added before each row prints, so that the group
// footer shows the totals as they stand at the group's last row. Rows
// whose twelve amounts sum to zero are skipped whatever the choice.
//
// The last-year rows come from the master record's buckets, which hold the
// year before the current one: they print only when the chosen year is the
// current analysis year (its year and month are those of CTL:YEAREND; a
// blank year end prints them). A read error abandons the run naming the
// file and the key; only a truly absent record gives "... NOT Found".
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "reports/frame/report_frame.h"

namespace sa::reports {

struct ShownField {
    const char* field;
    const char* picture;
};

// The record each row names, fetched by `key` from the row's `from`.
struct RowSource {
    const char* file;  // "CUSTOMER"
    const char* key;   // "CUS:CUSNO_KEY"
    const char* keyField;
    const char* from;     // "ANS:SUPCUSNO"
    ShownField text;      // CUS:NAME "s40"
    ShownField code;      // ANS:SUPCUSNO "n06"
    const char* missing;  // "Customer NOT Found", captioned with the row's number or code
};

// Rows that name a product by its code.
const RowSource& productRows();

struct MonthlyShape {
    ReportSpec spec;
    const char* title;         // "Product Monthy Sales Report"
    const char* firstHeading;  // "Product"
    // The analysis rows of a master record: those whose `analysisField`
    // equals the master's `masterField`, of kind `type`, read in
    // `analysisKey` order.
    const char* masterField;  // "PRO:PROCODE"
    const char* analysisField;
    const char* analysisKey;
    const char* type;   // "C" sales, "S" purchases
    const char* lyAmt;  // the master's last-year buckets: "PRO:LY_SALES_AMT"
    const char* lyQty;
    const char* breakOn;  // the group's field: a code, or a number (never an alpha code)
    RowSource row;
    // Group header: name and alpha on the first line, label and code on the second.
    ShownField headerName, headerAlpha;
    const char* headerLabel;
    ShownField headerCode;
    // Group footer's left part, top down.
    const char* footerCaption;  // "*** Product Total **"
    ShownField footerName, footerCode;
};

class MonthlyAnalysis : public ReportUnit {
  public:
    using ReadNext = std::function<data::Result(const std::function<data::Result()>& next)>;
    // `readNext`: wraps the read of the next analysis row into the ANALYSIS
    // buffer (a test's stand-in); null: `next` itself.
    explicit MonthlyAnalysis(const MonthlyShape& shape, ReadNext readNext = {});
    ~MonthlyAnalysis() override;

    void shapeView(const RunContext& run, data::ViewSpec& view) const override;
    const ReportSpec& spec() const override { return shape_.spec; }
    const report::Layout& layout() const override { return layout_; }
    void start(const RunContext& run, report::Record& line) override;
    bool compute(const RunContext&, report::Record&) override { return false; }
    void configure(const RunContext& run, report::Engine& engine) override;
    long print(const RunContext& run, report::Record& line, report::Engine& engine) override;
    void finish() override { analysis_.reset(); }

  private:
    // The row's name by the row's number or code; null when absent. One
    // fetch per record for the whole run: the reports only read.
    const std::string* rowName(const report::Value& from);
    // The analysis view at the rows of the master record whose code or number is `key`.
    void readRowsOf(const report::Value& key);
    struct RowSlots;
    const RowSlots& rowSlots(report::FieldIndex& index);

    const MonthlyShape& shape_;
    report::Layout layout_;
    ReadNext readNext_;
    // The analysis rows of one master record at a time, refiltered per record.
    std::optional<data::View> analysis_;
    // Where a row's values go in the line, found once per run.
    std::unique_ptr<RowSlots> rowSlots_;
    std::unordered_map<std::string, std::optional<std::string>> rowNames_;
};

// The whole procedure of one shape on the calling thread.
RunSummary runMonthlyAnalysis(const MonthlyShape& shape, FrameOptions options = {},
                              MonthlyAnalysis::ReadNext readNext = {});

}  // namespace sa::reports
