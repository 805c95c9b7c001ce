// Posting through plans, the book and the control totals against a plain sum
// over the invoice lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "update/analysis_book.h"
#include "update/control_totals.h"
#include "update/posting_plan.h"

namespace sa::update {
namespace {

// One invoice serves as a sales and as a supplier invoice: its party number
// is the customer's or the supplier's.
struct Invoice {
    // For a sales invoice, SUPNO is read as the customer number.
    SupplierHeader header;
    std::vector<InvoiceLine> lines;
};

// A small company: six products (one missing, one outside the purchase
// analysis), four customers in two groups, dates over the whole year.
class Company {
  public:
    // Products are in place before the invoices are drawn. All random values come from one
    // generator in a fixed order, so a seed fixes the data; adding or moving a draw changes every
    // later one. Product C carries the flag 0 and is left out of purchases.
    explicit Company(std::uint32_t seed) : random_(seed) {
        products_ = {{"A", {"A", "G1", 1}},
                     {"B", {"B", "G1", 1}},
                     {"C", {"C", "G2", 0}},
                     {"D", {"D", "G2", 1}},
                     {"E", {"E", "G3", 1}}};
        for (int i = 0; i < 60; ++i)
            invoices.push_back(invoice(i));
    }

    ProductLookup lookup() const {
        // The lambda keeps a pointer to this company, which must outlive the lookup.
        return [this](std::string_view code) { return product(std::string(code)); };
    }
    const Product* product(const std::string& code) const {
        auto found = products_.find(code);
        return found == products_.end() ? nullptr : &found->second;
    }
    // Parties run from 1 to 4, so 1 and 3 fall into ODD, 2 and 4 into EVEN.
    static std::string group(std::int32_t party) { return party % 2 ? "ODD" : "EVEN"; }

    std::vector<Invoice> invoices;

  private:
    std::uint32_t next(std::uint32_t below) { return random_() % below; }
    // A decimal of `places` places below 10^digits.
    Decimal amount(int digits, int places, bool mayBeNegative = false) {
        // The limit is 10^(digits + places), counted in units of the last place. For amount(3, 2)
        // it is 100000, so mantissas run from 0 to 99999 and values from 0.00 to 999.99.
        std::int64_t limit = 1;
        for (int i = 0; i < digits + places; ++i)
            limit *= 10;
        std::int64_t mantissa = static_cast<std::int64_t>(random_() % limit);
        // About one amount in five turns negative. When negatives are not allowed the test stops
        // early and uses up no random number.
        if (mayBeNegative && next(5) == 0)
            mantissa = -mantissa;
        return Decimal::fromParts(mantissa, places);
    }
    Invoice invoice(int i) {
        Invoice invoice;
        invoice.header.INHNO = i + 1;
        invoice.header.DOCNO = 5000 + i;
        // About one invoice in four is a credit note.
        invoice.header.DOCTYPE = next(4) == 0 ? "C" : "I";
        invoice.header.SUPNO = static_cast<std::int32_t>(1 + next(4));
        // Offsets 0 to 364 cover the year exactly, from 1 July 2024 to 30 June 2025.
        invoice.header.DATE = dayNumber(2024, 7, 1) + static_cast<DayNumber>(next(365));
        const char* codes[] = {"A", "B", "C", "D", "E", "MISSING"};
        // Between none and five lines, so invoices without lines are posted as well.
        std::uint32_t count = next(6);
        for (std::uint32_t l = 0; l < count; ++l) {
            InvoiceLine line;
            line.INHNO = invoice.header.INHNO;
            line.PROCODE = codes[next(6)];
            line.QTY = amount(3, 2);
            // About a third of the prices are 0.005, which gives exact half cents for odd whole
            // quantities: 3.00 x 0.005 = 0.015. Discount and tax have two places and leave the
            // half cent standing, so rounding is tested where it matters.
            line.PRICE = next(3) == 0 ? Decimal::fromParts(5, 3) : amount(3, 8);
            line.DISCOUNT = amount(2, 2);
            line.TAX = amount(2, 2, true);
            line.COST = amount(3, 2);
            invoice.lines.push_back(line);
        }
        return invoice;
    }

    std::mt19937 random_;
    std::map<std::string, Product> products_;
};

using Bucket =
    std::tuple<std::int32_t, std::string, std::string, int>;  // party, group, product, month
struct Sums {
    Decimal qty, amt, net, dis, cos;
};

// The plain sum: every line's five values straight from the formulas, each
// rounded to cents, added up per party, group, product and calendar month.
std::map<Bucket, Sums> plainSums(const Company& company, Kind kind) {
    // Works without plans, keys or periods, so that a mistake in those cannot show up on both
    // sides of the comparison. It skips the same lines as the planner: unknown products, and for
    // purchases those with the flag 0.
    std::map<Bucket, Sums> sums;
    for (const Invoice& invoice : company.invoices) {
        for (const InvoiceLine& line : invoice.lines) {
            const Product* product = company.product(line.PROCODE);
            if (product == nullptr)
                continue;
            if (kind == Kind::Purchases && product->PURCH_ANALYSIS == 0)
                continue;
            Decimal sign = invoice.header.DOCTYPE == "I" ? 1 : -1;
            Decimal gross = line.QTY * line.PRICE - line.DISCOUNT + line.TAX;
            Decimal net = line.QTY * line.PRICE - line.DISCOUNT;
            // The bucket comes into being even when its values add up to zero; the test then
            // expects a record for it in the file too.
            Sums& s = sums[{invoice.header.SUPNO, Company::group(invoice.header.SUPNO),
                            line.PROCODE, monthOf(invoice.header.DATE)}];
            // Each line is rounded before it is added, as in posting. Rounding the sum instead
            // would differ: three lines of 0.005 give 0.03 here, but 0.02 from 0.015.
            s.qty += (sign * line.QTY).rounded(2);
            s.amt += (sign * gross).rounded(2);
            s.net += (sign * net).rounded(2);
            s.dis += (sign * line.DISCOUNT).rounded(2);
            s.cos += (sign * line.COST).rounded(2);
        }
    }
    return sums;
}

// Posts every invoice through plans and the book, in batches of `batch`
// invoices written to a map that stands for the file.
std::map<AnalysisKey, AnalysisRecord> post(const Company& company, Kind kind,
                                           const FinancialYear& year,
                                           const std::vector<std::size_t>& order,
                                           std::size_t batch) {
    // The fetch reads this map, so whatever one batch writes is what the next batch finds.
    std::map<AnalysisKey, AnalysisRecord> file;
    AnalysisBook book([&](const AnalysisKey& key) -> std::optional<AnalysisRecord> {
        auto found = file.find(key);
        if (found == file.end())
            return std::nullopt;
        return found->second;
    });
    ProductLookup products = company.lookup();
    std::size_t inBatch = 0;
    for (std::size_t index : order) {
        const Invoice& invoice = company.invoices[index];
        InvoicePlan plan;
        if (kind == Kind::Sales) {
            SalesHeader header{invoice.header.INHNO, invoice.header.DOCNO, invoice.header.DOCTYPE,
                               invoice.header.SUPNO, invoice.header.DATE};
            plan =
                planSalesInvoice(year, header, Customer{header.CUSNO, Company::group(header.CUSNO)},
                                 invoice.lines, products);
        } else {
            plan = planSupplierInvoice(
                year, invoice.header,
                Supplier{invoice.header.SUPNO, Company::group(invoice.header.SUPNO)}, invoice.lines,
                products);
        }
        EXPECT_EQ(plan.status, PlanStatus::Post);
        EXPECT_FALSE(book.apply(plan).has_value());
        // At the end of a batch the changes are first copied to the map and then the book is
        // emptied. In the other order the next batch would read old records and postings would be
        // lost.
        if (++inBatch == batch) {
            auto changes = book.takeChanges();
            EXPECT_TRUE(std::is_sorted(changes.begin(), changes.end(), [](auto& a, auto& b) {
                return a.record->key() < b.record->key();
            }));
            for (auto& change : changes) {
                // An insert is expected exactly when the map does not hold the key yet, so this
                // check must come before the assignment below.
                EXPECT_EQ(change.insert, !file.contains(change.record->key()));
                file[change.record->key()] = *change.record;
            }
            book.forget();
            inBatch = 0;
        }
    }
    // Writes the last, incomplete batch: 60 invoices in batches of 7 make 8 full batches and leave
    // 4. With batches of 1 nothing is left over.
    for (auto& change : book.takeChanges())
        file[change.record->key()] = *change.record;
    return file;
}

TEST(Reference, PostingAndTotalsEqualThePlainSum) {
    FinancialYear year = *FinancialYear::fromControl(dayNumber(2024, 7, 1), dayNumber(2025, 6, 30));
    // Goes together with the comparison to calendar month 9 further down; change both or neither.
    const int currentPeriod = 3;  // September
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        for (Kind kind : {Kind::Sales, Kind::Purchases}) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << (kind == Kind::Sales ? " sales" : " purchases"));
            Company company(seed);
            std::vector<std::size_t> order(company.invoices.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            auto file = post(company, kind, year, order, 7);

            // The same invoices in another order, in other batches: the same file.
            std::shuffle(order.begin(), order.end(), std::mt19937(seed + 100));
            // This holds because values are rounded per line and then added exactly, so neither
            // order nor batch size can move a cent.
            EXPECT_EQ(post(company, kind, year, order, 1), file);

            auto sums = plainSums(company, kind);
            std::size_t nonZero = 0;
            Sums year_{}, month{};
            for (const auto& [bucket, s] : sums) {
                const auto& [party, group, procode, calendarMonth] = bucket;
                // Turns the calendar month into a period of the July year: July gives 12 % 12 + 1
                // = 1, September 3 and June 12.
                int period = (calendarMonth - 7 + 12) % 12 + 1;
                // Not null here, since the plain sum leaves out products the company does not
                // have.
                const Product* product = company.product(procode);
                AnalysisKey key{"202506", std::string(analysisType(kind)),
                                party,    group,
                                procode,  product->PGRCODE};
                auto found = file.find(key);
                ASSERT_NE(found, file.end());
                EXPECT_EQ(found->second.QTY[period], s.qty);
                EXPECT_EQ(found->second.AMT[period], s.amt);
                EXPECT_EQ(found->second.NET[period], s.net);
                EXPECT_EQ(found->second.DIS[period], s.dis);
                EXPECT_EQ(found->second.COS[period], s.cos);
                year_.qty += s.qty, year_.amt += s.amt, year_.net += s.net;
                year_.dis += s.dis, year_.cos += s.cos;
                if (calendarMonth == 9) {
                    month.qty += s.qty, month.amt += s.amt, month.net += s.net;
                    month.dis += s.dis, month.cos += s.cos;
                }
                nonZero += s.amt.isZero() ? 0 : 1;
            }
            // Guards against a run that passes because nearly everything is zero.
            EXPECT_GT(nonZero, 10u);
            // Every bucket the plain sum does not name is 0.
            for (const auto& [key, record] : file) {
                for (int period = 1; period <= kPeriods; ++period) {
                    // The reverse of the conversion above: period 1 gives 6 % 12 + 1 = 7, July,
                    // and period 7 gives 12 % 12 + 1 = 1, January. Amounts posted to a wrong
                    // period would show up here.
                    int calendarMonth = (period + 7 - 2) % 12 + 1;
                    if (sums.contains({key.SUPCUSNO, key.GRPCODE, key.PROCODE, calendarMonth})) {
                        continue;
                    }
                    for (Measure m : kMeasures) {
                        EXPECT_TRUE(record.buckets(m)[period].isZero()) << key.PROCODE << period;
                    }
                }
            }

            // Takes the records one by one and is read once through finish. The year totals must
            // equal the sum over all periods, the month totals that of period 3 alone; the file
            // holds records of just this kind and year.
            ControlTotalsAccumulator totals(kind, year.eoy(), currentPeriod);
            for (const auto& [key, record] : file)
                totals.add(record);
            ControlTotalsResult result = totals.finish();
            ASSERT_TRUE(result.totals.has_value());
            EXPECT_EQ(result.totals->year[Measure::QTY], year_.qty);
            EXPECT_EQ(result.totals->year[Measure::AMT], year_.amt);
            EXPECT_EQ(result.totals->year[Measure::NET], year_.net);
            EXPECT_EQ(result.totals->year[Measure::DIS], year_.dis);
            EXPECT_EQ(result.totals->year[Measure::COS], year_.cos);
            EXPECT_EQ(result.totals->month[Measure::QTY], month.qty);
            EXPECT_EQ(result.totals->month[Measure::AMT], month.amt);
            EXPECT_EQ(result.totals->month[Measure::NET], month.net);
            EXPECT_EQ(result.totals->month[Measure::DIS], month.dis);
            EXPECT_EQ(result.totals->month[Measure::COS], month.cos);
        }
    }
}

}  // namespace
}  // namespace sa::update
