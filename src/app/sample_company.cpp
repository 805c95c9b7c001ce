#include "app/sample_company.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/sample_catalogue.h"
#include "app/sample_csv.h"
#include "app/sample_random.h"
#include "platform/core/decimal.h"

namespace sa::app {
namespace {

using sample::CsvFile;
using sample::CustomerGroup;
using sample::Item;
using sample::kCustomerGroups;
using sample::kExportGroup;
using sample::kPlaces;
using sample::kProductGroups;
using sample::kSuffixes;
using sample::kSupplierGroups;
using sample::kSupplyTrades;
using sample::kSurnames;
using sample::kTrades;
using sample::oneOf;
using sample::Picker;
using sample::ProductGroup;
using sample::Rng;
using sample::zipfWeight;
constexpr int kPeriods = 12;

// ---------------------------------------------------------------- the company

constexpr int kYear = 2025;  // the financial year starts on 1 July of this year
constexpr int kStartMonth = 7;
constexpr int kCurrentPeriod = 12;
constexpr const char* kCompanyName = "Harbourside Hardware Wholesale Pty Ltd";
constexpr const char* kMissingProduct = "OBS-00417";  // deleted from the product file
constexpr const char* kLowerCaseProduct = "promo-kit";
constexpr std::int32_t kSharedNumber = 1001;  // a customer who is also a supplier

Decimal money(std::int64_t cents) {
    return Decimal::fromParts(cents, 2);
}
Decimal percent(std::int64_t value) {
    return Decimal::fromParts(value, 2);
}
Decimal permille(std::int64_t value) {
    return Decimal::fromParts(value, 3);
}

using Buckets = std::array<Decimal, kPeriods>;

struct Sizes {
    int customers;
    int suppliers;
    int products;
    std::int64_t salesLines;  // lines of the sales invoices of the year
};

Sizes sizesFor(SampleSize size) {
    switch (size) {
        case SampleSize::Small:
            return {12, 6, 30, 135};
        case SampleSize::Medium:
            return {400, 40, 2500, 12'000};
        case SampleSize::Large:
            return {6000, 250, 20'000, 1'000'000};
    }
    return {12, 6, 30, 135};
}

std::string trimmed(std::string text, std::size_t length) {
    if (text.size() > length)
        text.resize(length);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Cut at a word boundary when the text is too long.
std::string fitted(std::string text, std::size_t length) {
    if (text.size() <= length)
        return text;
    std::size_t space = text.rfind(' ', length);
    return trimmed(space == std::string::npos || space == 0 ? text : text.substr(0, space), length);
}

std::string alphaCode(const std::string& name, std::size_t length) {
    std::string code;
    for (char ch : name) {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch >= 'A' && ch <= 'Z')
            code += ch;
        if (code.size() == length)
            break;
    }
    return code;
}

std::string businessName(Rng& rng, const std::vector<const char*>& trades) {
    std::string first;
    switch (rng.below(3)) {
        case 0:
            first = oneOf(rng, kSurnames);
            break;
        case 1:
            first = oneOf(rng, kPlaces);
            break;
        default:
            first = std::string(oneOf(rng, kSurnames)) + " & " + oneOf(rng, kSurnames);
            break;
    }
    std::string name = first + " " + oneOf(rng, trades);
    std::string suffix = oneOf(rng, kSuffixes);
    if (!suffix.empty())
        name += " " + suffix;
    return trimmed(name, 40);
}

// A name no other business of the company has.
std::string uniqueName(Rng& rng, const std::vector<const char*>& trades,
                       std::set<std::string>& taken) {
    std::string name;
    for (int attempt = 0; attempt < 20; ++attempt) {
        name = businessName(rng, trades);
        if (taken.insert(name).second)
            return name;
    }
    for (int branch = 2;; ++branch) {
        std::string numbered = trimmed(name, 32) + " No " + std::to_string(branch);
        if (taken.insert(numbered).second)
            return numbered;
    }
}

enum class QtyKind : std::uint8_t { Bulk, Small, Medium, Large, Metre, Hours, Each };

struct Customer {
    std::int32_t number = 0;
    std::string name, alpha;
    int group = 0;
    int discount = 0;     // permille of the line amount
    int firstPeriod = 1;  // 13: no sales this year
    int lastYearPercent = 100;
    std::array<int, 6> favourites{};
    Buckets amt{}, net{}, qty{};
    std::array<int, kPeriods> invoices{};
};

struct Supplier {
    std::int32_t number = 0;
    std::string name, alpha;
    std::string group;
    int discount = 0;
    int lastYearPercent = 100;
    Picker products;
    Buckets net{}, qty{};
};

struct Product {
    std::string code, desc, alpha, longdesc, group;
    bool purchaseAnalysis = true;
    Decimal price;
    Decimal unitCost;  // 4 places
    QtyKind kind = QtyKind::Each;
    int supplier = 0;
    int lastYearPercent = 100;
    bool soldLastYearOnly = false;
    Buckets salesAmt{}, salesQty{}, purchAmt{};
};

struct Line {
    int product = -1;  // -1: the deleted product
    Decimal qty, price, discount, tax, cost;
    Decimal net() const { return qty * price - discount; }
};

struct CaseLog {
    std::string name;
    std::string table;
    std::int32_t first = 0;
    std::int64_t count = 0;
    std::string detail;
};

class Generator {
  public:
    Generator(const SampleOptions& options, const std::filesystem::path& dir)
        : rng_(options.seed ^ 0x5341u), sizes_(sizesFor(options.size)), dir_(dir) {
        yearStart_ = dayNumber(kYear, kStartMonth, 1);
        yearEnd_ = dayNumber(kYear + 1, kStartMonth - 1, 30);
        for (const auto& t : sampleTables())
            files_.push_back(std::make_unique<CsvFile>(t, dir_));
        inhead_ = &out("INHEAD");
        inline_ = &out("INLINE");
        supphead_ = &out("SUPPHEAD");
        suppline_ = &out("SUPPLINE");
    }

    SampleSummary run() {
        makeProducts();
        makeCustomers();
        makeSuppliers();
        writeControl();
        writeGroups();
        salesStream();
        supplierStream();
        writeCustomers();
        writeSuppliers();
        writeProducts();
        for (auto& f : files_)
            f->close();
        for (auto& f : files_)
            f->publish();
        return summary();
    }

  private:
    CsvFile& out(std::string_view table) {
        for (auto& f : files_)
            if (f->table() == table)
                return *f;
        throw std::logic_error("sample: no file " + std::string(table));
    }

    int periodOf(DayNumber day) const { return (monthOf(day) - kStartMonth + 12) % 12 + 1; }

    // ------------------------------------------------------------ masters

    void makeProducts() {
        Picker groups;
        for (std::size_t g = 0; g < kProductGroups.size(); ++g)
            groups.add(static_cast<int>(g), static_cast<std::uint64_t>(kProductGroups[g].weight));
        std::vector<int> nextNumber(kProductGroups.size(), 0);
        const int regular = sizes_.products - 3;
        for (int i = 0; i < regular; ++i) {
            int g = groups.pick(rng_);
            const ProductGroup& group = kProductGroups[static_cast<std::size_t>(g)];
            nextNumber[static_cast<std::size_t>(g)] += static_cast<int>(rng_.between(1, 7));
            Product p;
            char code[16];
            std::snprintf(code, sizeof code, "%s-%05d", group.prefix,
                          nextNumber[static_cast<std::size_t>(g)] % 100000);
            p.code = code;
            const Item& item = oneOf(rng_, group.items);
            std::string noun = item.noun;
            std::string variant = oneOf(rng_, item.sizes);
            p.desc = fitted(noun + " " + variant, 20);
            p.longdesc = fitted(noun + " " + variant + " " + oneOf(rng_, item.details), 40);
            p.group = group.code;
            // Cheap items are many: the square of a uniform number skews low.
            std::int64_t u = rng_.between(0, 999);
            std::int64_t cents =
                item.lowCents + (item.highCents - item.lowCents) * u * u / 1'000'000;
            if (cents >= 2000)
                cents = cents / 100 * 100 + 95;
            else
                cents = std::max<std::int64_t>(5, cents / 5 * 5);
            if (cents < 100) {
                // Priced per piece to four places.
                p.price = Decimal::fromParts(cents * 100 + rng_.between(0, 99), 4);
            } else {
                p.price = money(cents);
            }
            p.unitCost =
                (p.price * permille(rng_.between(group.marginLow, group.marginHigh))).rounded(4);
            if (std::string(group.code) == "TIMBR")
                p.kind = QtyKind::Metre;
            else if (cents < 200)
                p.kind = QtyKind::Bulk;
            else if (cents < 3000)
                p.kind = QtyKind::Small;
            else if (cents < 30000)
                p.kind = QtyKind::Medium;
            else
                p.kind = QtyKind::Large;
            products_.push_back(std::move(p));
        }
        std::sort(products_.begin(), products_.end(),
                  [](const Product& a, const Product& b) { return a.code < b.code; });
        for (auto& p : products_) {
            char alpha[16];
            std::snprintf(alpha, sizeof alpha, "B%06d", static_cast<int>(rng_.between(1, 999999)));
            p.alpha = alpha;
        }

        Product freight;
        freight.code = "FREIGHT";
        freight.desc = "Freight";
        freight.longdesc = "Freight and delivery";
        freight.group = "SERV";
        freight.purchaseAnalysis = false;
        freight.price = money(2500);
        freight.unitCost = Decimal::fromParts(180000, 4);
        freight.kind = QtyKind::Each;
        freight.alpha = "FRT";
        freightIndex_ = static_cast<int>(products_.size());
        products_.push_back(freight);

        Product labour;
        labour.code = "LABOUR";
        labour.desc = "Labour per hour";
        labour.longdesc = "Installation labour, per hour";
        labour.group = "SERV";
        labour.purchaseAnalysis = false;
        labour.price = money(9500);
        labour.unitCost = Decimal::fromParts(520000, 4);
        labour.kind = QtyKind::Hours;
        labour.alpha = "LAB";
        labourIndex_ = static_cast<int>(products_.size());
        products_.push_back(labour);

        Product promo;
        promo.code = kLowerCaseProduct;
        promo.desc = "Promo Starter Kit";
        promo.longdesc = "Trade promotion starter kit, assorted";
        promo.group = "HARDW";
        promo.price = money(4995);
        promo.unitCost = Decimal::fromParts(275000, 4);
        promo.kind = QtyKind::Medium;
        promo.alpha = "PROMO";
        promoIndex_ = static_cast<int>(products_.size());
        products_.push_back(promo);

        // Popularity: a shuffled rank per product, Zipf-like, with the last
        // tenth never sold this year (dead stock, sold last year only).
        std::vector<int> order(static_cast<std::size_t>(regular));
        for (int i = 0; i < regular; ++i)
            order[static_cast<std::size_t>(i)] = i;
        rng_.shuffle(order);
        const int dead = std::max(2, regular / 10);
        productWeight_.assign(products_.size(), 0);
        for (int rank = 0; rank < regular; ++rank) {
            int index = order[static_cast<std::size_t>(rank)];
            if (rank >= regular - dead) {
                products_[static_cast<std::size_t>(index)].soldLastYearOnly = true;
                continue;
            }
            productWeight_[static_cast<std::size_t>(index)] = zipfWeight(rank, 3);
        }
        productWeight_[static_cast<std::size_t>(promoIndex_)] = zipfWeight(regular / 4, 3);
        for (std::size_t i = 0; i < products_.size(); ++i) {
            if (static_cast<int>(i) != freightIndex_ && static_cast<int>(i) != labourIndex_)
                productPicker_.add(static_cast<int>(i), productWeight_[i]);
            products_[i].lastYearPercent = static_cast<int>(rng_.between(60, 130));
        }
    }

    void makeCustomers() {
        Picker groups;
        for (std::size_t g = 0; g < kCustomerGroups.size(); ++g)
            groups.add(static_cast<int>(g), static_cast<std::uint64_t>(kCustomerGroups[g].weight));
        const int count = sizes_.customers;
        for (int i = 0; i < count; ++i) {
            Customer c;
            c.number = kSharedNumber + i;
            c.name = uniqueName(rng_, kTrades, names_);
            c.group = groups.pick(rng_);
            static const std::vector<int> discounts = {0, 0, 0, 0, 0, 25, 50, 50, 100, 125};
            c.discount = oneOf(rng_, discounts);
            c.lastYearPercent = static_cast<int>(rng_.between(70, 125));
            for (auto& f : c.favourites)
                f = productPicker_.pick(rng_);
            customers_.push_back(std::move(c));
        }
        customers_[0].name = "Harbour Traders Pty Ltd";
        customers_[0].group = 0;
        if (count > 1)
            customers_[1].name = "Nguyen, Walsh & Partners";
        for (auto& c : customers_)
            c.alpha = alphaCode(c.name, 5);
        // A few customers are new this year, a few bought last year only.
        const int lapsed = std::max(1, count / 25);
        const int fresh = std::max(1, count / 12);
        for (int i = 0; i < lapsed; ++i)
            customers_[static_cast<std::size_t>(count - 1 - i)].firstPeriod = 13;
        for (int i = 0; i < fresh && count - 1 - lapsed - i > 1; ++i)
            customers_[static_cast<std::size_t>(count - 1 - lapsed - i)].firstPeriod =
                static_cast<int>(rng_.between(3, 11));

        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            if (customers_[static_cast<std::size_t>(i)].firstPeriod <= kPeriods)
                order.push_back(i);
        rng_.shuffle(order);
        // The customer who is also a supplier is among the biggest buyers.
        auto shared = std::find(order.begin(), order.end(), 0);
        std::swap(*shared, order[std::min<std::size_t>(2, order.size() - 1)]);
        for (std::size_t rank = 0; rank < order.size(); ++rank)
            customerPicker_.add(order[rank], zipfWeight(static_cast<std::int64_t>(rank), 1));
    }

    void makeSuppliers() {
        const int count = sizes_.suppliers;
        for (int i = 0; i < count; ++i) {
            Supplier s;
            s.number = 5001 + i;
            s.name = uniqueName(rng_, kSupplyTrades, names_);
            s.group = rng_.chance(1, 3) ? "IMPRT" : "LOCAL";
            s.discount = rng_.chance(1, 3) ? 25 : 0;
            s.lastYearPercent = static_cast<int>(rng_.between(75, 120));
            suppliers_.push_back(std::move(s));
        }
        // Index 0 carries the customer's number; index 1 is the carrier.
        suppliers_[0].number = kSharedNumber;
        suppliers_[0].name = "Harbour Traders Pty Ltd";
        suppliers_[0].group = "LOCAL";
        suppliers_[1].name = "Coastal Freight Lines";
        suppliers_[1].group = "SERV";
        for (auto& s : suppliers_)
            s.alpha = alphaCode(s.name, 5);

        Picker bySize;
        for (int i = 0; i < count; ++i)
            if (i != 1)
                bySize.add(i, zipfWeight(i, 2));
        for (std::size_t p = 0; p < products_.size(); ++p) {
            int s = static_cast<int>(p) == freightIndex_ || static_cast<int>(p) == labourIndex_
                        ? 1
                        : bySize.pick(rng_);
            products_[p].supplier = s;
            // Restocked in proportion to sales; dead stock is not reordered.
            std::uint64_t w = productWeight_[p];
            if (static_cast<int>(p) == freightIndex_)
                w = 0;
            suppliers_[static_cast<std::size_t>(s)].products.add(static_cast<int>(p), w);
        }
        for (int i = 0; i < count; ++i)
            supplierPicker_.add(i, zipfWeight(i == 1 ? count / 3 : i, 2));
    }

    // ------------------------------------------------------------ calendar

    // Trading days of the year with their weight: a season over the months,
    // Saturday mornings light, Sundays and public holidays closed.
    std::vector<std::pair<DayNumber, std::int64_t>> tradingDays() const {
        static const int kMonthWeight[13] = {0, 6, 9, 11, 9, 10, 11, 9, 9, 10, 11, 12, 10};
        const DayNumber monday = dayNumber(2025, 6, 30);
        const DayNumber holidays[] = {dayNumber(2025, 12, 25), dayNumber(2025, 12, 26),
                                      dayNumber(2026, 1, 1),   dayNumber(2026, 1, 26),
                                      dayNumber(2026, 4, 3),   dayNumber(2026, 4, 6)};
        std::vector<std::pair<DayNumber, std::int64_t>> days;
        for (DayNumber d = yearStart_; d <= yearEnd_; ++d) {
            int weekday = ((d - monday) % 7 + 7) % 7;
            if (weekday == 6 ||
                std::find(std::begin(holidays), std::end(holidays), d) != std::end(holidays))
                continue;
            days.emplace_back(d, kMonthWeight[monthOf(d)] * (weekday == 5 ? 1 : 5));
        }
        return days;
    }

    // Splits `total` over the trading days in proportion to their weight.
    template <class PerDay>
    void overTheYear(std::int64_t total, PerDay perDay) {
        auto days = tradingDays();
        std::int64_t weightSum = 0;
        for (const auto& d : days)
            weightSum += d.second;
        std::int64_t cumulative = 0, given = 0;
        for (std::size_t i = 0; i < days.size(); ++i) {
            cumulative += days[i].second;
            std::int64_t upTo = total * cumulative / weightSum;
            perDay(days[i].first, upTo - given, i + 1 == days.size());
            given = upTo;
        }
    }

    // ------------------------------------------------------------ line values

    Decimal salesQty(const Product& p) {
        switch (p.kind) {
            case QtyKind::Bulk: {
                static const std::vector<int> packs = {10, 10, 20, 25, 50, 50, 100, 200, 500};
                return oneOf(rng_, packs);
            }
            case QtyKind::Small:
                return rng_.chance(1, 8) ? Decimal(12 * rng_.between(2, 4))
                                         : Decimal(rng_.between(1, 12));
            case QtyKind::Medium:
                return rng_.chance(3, 5) ? Decimal(1) : Decimal(rng_.between(2, 6));
            case QtyKind::Large:
                return rng_.chance(4, 5) ? 1 : 2;
            case QtyKind::Metre:
                return Decimal::fromParts(Int128{6} * rng_.between(2, 60), 1);
            case QtyKind::Hours:
                return Decimal::fromParts(Int128{5} * rng_.between(1, 16), 1);
            case QtyKind::Each:
                return 1;
        }
        return 1;
    }

    Decimal restockQty(const Product& p) {
        switch (p.kind) {
            case QtyKind::Bulk:
                return 100 * rng_.between(5, 50);
            case QtyKind::Small:
                return 12 * rng_.between(2, 20);
            case QtyKind::Medium:
                return rng_.between(4, 30);
            case QtyKind::Large:
                return rng_.between(2, 8);
            case QtyKind::Metre:
                return 6 * rng_.between(20, 200);
            case QtyKind::Hours:
            case QtyKind::Each:
                return 1;
        }
        return 1;
    }

    // A line's discount, tax and cost from its quantity and price; line
    // amounts stay within the 7.2 fields.
    static Line priced(int product, Decimal qty, const Decimal& price, const Decimal& unitCost,
                       int discount, bool taxed) {
        Decimal limit = money(8'000'000);
        if (qty * unitCost > limit || qty * price > limit)
            qty = 1;
        Line l;
        l.product = product;
        l.qty = qty;
        l.price = price;
        Decimal gross = qty * price;
        l.discount = (gross * permille(discount)).rounded(2);
        l.tax = taxed ? ((gross - l.discount) * percent(10)).rounded(2) : Decimal(0);
        l.cost = (qty * unitCost).rounded(2);
        return l;
    }

    Line salesLine(int product, const Customer& c) {
        if (product < 0) {
            return priced(-1, rng_.between(1, 4), money(4500), Decimal::fromParts(285000, 4),
                          c.discount, c.group != kExportGroup);
        }
        const Product& p = products_[static_cast<std::size_t>(product)];
        return priced(product, salesQty(p), p.price, p.unitCost, c.discount,
                      c.group != kExportGroup);
    }

    // ------------------------------------------------------------ sales

    void salesHeader(std::int32_t inhno, std::int32_t docno, bool credit, std::int32_t cusno,
                     DayNumber day, bool ready) {
        CsvFile& f = *inhead_;
        f.number(inhno);
        f.number(docno);
        f.text(credit ? "C" : "I");
        f.number(cusno);
        f.day(day);
        f.text(credit ? "C" : "I");
        f.flag(ready ? 1 : 0);
        f.flag(0);
        f.endRow();
    }

    void lineRow(CsvFile& f, std::int32_t inhno, const Line& l) {
        f.number(inhno);
        f.text(l.product < 0 ? kMissingProduct
                             : products_[static_cast<std::size_t>(l.product)].code);
        f.amount(l.qty);
        f.amount(l.price);
        f.amount(l.discount);
        f.amount(l.tax);
        f.amount(l.cost);
        f.endRow();
    }

    // Into the masters, as the invoicing side keeps them for ready
    // documents of the year.
    void bookSale(int customer, DayNumber day, bool credit, const std::vector<Line>& lines) {
        int k = periodOf(day) - 1;
        Customer& c = customers_[static_cast<std::size_t>(customer)];
        if (!credit)
            ++c.invoices[static_cast<std::size_t>(k)];
        for (const Line& l : lines) {
            Decimal net = l.net().rounded(2);
            Decimal sign = credit ? -1 : 1;
            c.net[static_cast<std::size_t>(k)] += sign * net;
            c.amt[static_cast<std::size_t>(k)] += sign * (net + l.tax);
            c.qty[static_cast<std::size_t>(k)] += sign * l.qty;
            if (l.product >= 0) {
                Product& p = products_[static_cast<std::size_t>(l.product)];
                p.salesAmt[static_cast<std::size_t>(k)] += sign * net;
                p.salesQty[static_cast<std::size_t>(k)] += sign * l.qty;
            }
        }
    }

    void note(const std::string& name, const std::string& table, std::int32_t number,
              const std::string& detail = {}) {
        for (auto& c : cases_) {
            if (c.name == name) {
                ++c.count;
                return;
            }
        }
        cases_.push_back({name, table, number, 1, detail});
    }

    // One sales document: header and lines written, masters booked.
    void emitSale(int customer, DayNumber day, bool credit, bool ready,
                  const std::vector<Line>& lines) {
        std::int32_t inhno = ++salesHeaders_;
        std::int32_t docno = credit ? 900000 + ++creditNotes_ : 100000 + ++invoiceNumbers_;
        salesHeader(inhno, docno, credit, customers_[static_cast<std::size_t>(customer)].number,
                    day, ready);
        CsvFile& f = *inline_;
        for (const Line& l : lines)
            lineRow(f, inhno, l);
        bool inYear = day >= yearStart_ && day <= yearEnd_;
        if (inYear && !credit)
            linesInYear_ += static_cast<std::int64_t>(lines.size());
        if (inYear && ready)
            bookSale(customer, day, credit, lines);

        if (credit)
            note("credit note", "INHEAD", inhno);
        if (!ready)
            note("not ready (READY 0)", "INHEAD", inhno);
        if (day < yearStart_)
            note("dated before the year start", "INHEAD", inhno);
        if (day > yearEnd_)
            note("dated after the year end", "INHEAD", inhno);
        bool missing = false, promo = false, twice = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            missing = missing || lines[i].product < 0;
            promo = promo || lines[i].product == promoIndex_;
            for (std::size_t j = 0; j < i; ++j)
                twice = twice || (lines[j].product >= 0 && lines[j].product == lines[i].product);
        }
        if (missing)
            note("sales line for a missing product", "INHEAD", inhno, kMissingProduct);
        if (promo)
            note("lower-case product code sold", "INHEAD", inhno, kLowerCaseProduct);
        if (twice)
            note("two lines of one product", "INHEAD", inhno);
        if (lines.size() > 0 && !credit)
            remember(customer, lines);
    }

    struct Recent {
        int customer = 0;
        std::vector<Line> lines;
    };

    void remember(int customer, const std::vector<Line>& lines) {
        Recent& r = recent_[recentNext_++ % recent_.size()];
        r.customer = customer;
        r.lines = lines;
        if (recentCount_ < recent_.size())
            ++recentCount_;
    }

    // A return against a recent invoice: part or all of one or two lines.
    void creditNote(DayNumber day) {
        if (recentCount_ == 0)
            return;
        const Recent& r = recent_[rng_.below(recentCount_)];
        std::vector<Line> lines;
        std::size_t take = std::min<std::size_t>(r.lines.size(), rng_.chance(1, 4) ? 2 : 1);
        std::size_t from = rng_.below(r.lines.size() - take + 1);
        const Customer& c = customers_[static_cast<std::size_t>(r.customer)];
        for (std::size_t i = from; i < from + take; ++i) {
            const Line& original = r.lines[i];
            if (original.product < 0)
                continue;
            Decimal qty = original.qty;
            if (qty >= Decimal(2) && rng_.chance(1, 2))
                qty = (qty * percent(50)).rounded(0);
            const Product& p = products_[static_cast<std::size_t>(original.product)];
            lines.push_back(priced(original.product, qty, original.price, p.unitCost, c.discount,
                                   c.group != kExportGroup));
        }
        if (!lines.empty())
            emitSale(r.customer, day, true, true, lines);
    }

    int linesOnInvoice() {
        static const std::vector<int> weights = {30, 22, 15, 10, 7, 5, 3, 2, 1, 1, 1, 1, 1, 1, 1};
        static const Picker picker = [] {
            Picker p;
            for (std::size_t i = 0; i < weights.size(); ++i)
                p.add(static_cast<int>(i) + 1, static_cast<std::uint64_t>(weights[i]));
            return p;
        }();
        return picker.pick(rng_);
    }

    int pickCustomer(int period) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            int c = customerPicker_.pick(rng_);
            if (customers_[static_cast<std::size_t>(c)].firstPeriod <= period)
                return c;
        }
        return 0;
    }

    // The lines of one invoice of `count` lines; `n` counts the invoices
    // of the year and places the cases the posting must meet.
    std::vector<Line> invoiceLines(int customer, int count, std::int64_t n) {
        const Customer& c = customers_[static_cast<std::size_t>(customer)];
        const CustomerGroup& group = kCustomerGroups[static_cast<std::size_t>(c.group)];
        std::vector<int> chosen;
        for (int i = 0; i < count; ++i) {
            int product = -1;
            for (int attempt = 0; attempt < 4; ++attempt) {
                product = rng_.chance(3, 10) ? c.favourites[rng_.below(c.favourites.size())]
                                             : productPicker_.pick(rng_);
                if (std::find(chosen.begin(), chosen.end(), product) == chosen.end())
                    break;
            }
            chosen.push_back(product);
        }
        if (count >= 2 && rng_.chance(static_cast<std::uint64_t>(group.labourChance), 100))
            chosen[static_cast<std::size_t>(count - 1)] = labourIndex_;
        if (count >= 2 && rng_.chance(1, 12))
            chosen[static_cast<std::size_t>(count - 1)] = freightIndex_;
        if (n % 89 == 3)
            chosen[0] = promoIndex_;
        if (n % 97 == 7 && count >= 2)
            chosen[1] = chosen[0];
        if (n % 211 == 23)
            chosen[static_cast<std::size_t>(count - 1)] = -1;
        std::vector<Line> lines;
        lines.reserve(chosen.size());
        for (int product : chosen)
            lines.push_back(salesLine(product, c));
        return lines;
    }

    void salesStream() {
        // Late entries dated in the last days of the previous year, never posted.
        const std::int64_t before = std::max<std::int64_t>(2, sizes_.salesLines / 2500);
        for (std::int64_t i = 0; i < before; ++i) {
            DayNumber day = dayNumber(2025, 6, static_cast<int>(23 + i % 5));
            int customer = pickCustomer(1);
            emitSale(customer, day, false, true,
                     invoiceLines(customer, linesOnInvoice(), 1000 + i));
        }
        // Each day's share of the lines is carried until the next invoice,
        // drawn before it, fits; the last day takes what is left.
        std::int64_t n = 0, carried = 0;
        // The invoice that carries two lines of one product needs two lines.
        auto draw = [this](std::int64_t invoice) {
            int lines = linesOnInvoice();
            return invoice % 97 == 7 ? std::max(lines, 2) : lines;
        };
        int next = draw(0);
        overTheYear(sizes_.salesLines, [&](DayNumber day, std::int64_t share, bool lastDay) {
            int period = periodOf(day);
            carried += share;
            while (carried > 0 && (carried >= next || lastDay)) {
                int count = static_cast<int>(std::min<std::int64_t>(next, carried));
                carried -= count;
                bool ready = n % 157 != 11 && !(lastDay && carried == 0);
                int customer = pickCustomer(period);
                emitSale(customer, day, false, ready, invoiceLines(customer, count, n));
                if (n % 29 == 13 || rng_.chance(1, 40))
                    creditNote(day);
                ++n;
                next = draw(n);
            }
        });
        // Entered ahead for the next year.
        const std::int64_t after = std::max<std::int64_t>(3, sizes_.salesLines / 2000);
        for (std::int64_t i = 0; i < after; ++i) {
            DayNumber day = dayNumber(2026, 7, static_cast<int>(1 + i % 3));
            int customer = pickCustomer(1);
            emitSale(customer, day, false, true,
                     invoiceLines(customer, linesOnInvoice(), 2000 + i));
        }
    }

    // ------------------------------------------------------------ purchases

    Line purchaseLine(int product, const Supplier& s) {
        if (product < 0) {
            Decimal price = Decimal::fromParts(285000, 4);
            return priced(-1, 12 * rng_.between(1, 5), price, price, s.discount, true);
        }
        const Product& p = products_[static_cast<std::size_t>(product)];
        if (product == freightIndex_) {
            Decimal price = money(rng_.between(35, 180) * 100);
            return priced(product, 1, price, price, 0, true);
        }
        Line l = priced(product, restockQty(p), p.unitCost, p.unitCost, s.discount, true);
        l.cost = l.net().rounded(2);
        return l;
    }

    void emitPurchase(int supplier, DayNumber day, bool credit, bool ready,
                      const std::vector<Line>& lines) {
        std::int32_t inhno = ++supplierHeaders_;
        std::int32_t docno = credit ? 700000 + ++supplierCredits_ : 400000 + ++supplierInvoices_;
        Supplier& s = suppliers_[static_cast<std::size_t>(supplier)];
        CsvFile& h = *supphead_;
        h.number(inhno);
        h.number(docno);
        h.text(credit ? "C" : "I");
        h.number(s.number);
        h.day(day);
        h.flag(ready ? 1 : 0);
        h.flag(0);
        h.endRow();
        CsvFile& f = *suppline_;
        bool missing = false, outside = false;
        for (const Line& l : lines) {
            lineRow(f, inhno, l);
            missing = missing || l.product < 0;
            outside = outside || (l.product >= 0 &&
                                  !products_[static_cast<std::size_t>(l.product)].purchaseAnalysis);
        }
        bool inYear = day >= yearStart_ && day <= yearEnd_;
        if (inYear && ready) {
            int k = periodOf(day) - 1;
            for (const Line& l : lines) {
                Decimal net = l.net().rounded(2);
                Decimal sign = credit ? -1 : 1;
                s.net[static_cast<std::size_t>(k)] += sign * net;
                s.qty[static_cast<std::size_t>(k)] += sign * l.qty;
                if (l.product >= 0)
                    products_[static_cast<std::size_t>(l.product)]
                        .purchAmt[static_cast<std::size_t>(k)] += sign * net;
            }
        }
        if (credit)
            note("supplier credit note (DOCTYPE C)", "SUPPHEAD", inhno);
        if (!ready)
            note("supplier invoice not ready", "SUPPHEAD", inhno);
        if (day < yearStart_)
            note("supplier invoice before the year start", "SUPPHEAD", inhno);
        if (day > yearEnd_)
            note("supplier invoice after the year end", "SUPPHEAD", inhno);
        if (missing)
            note("supplier line for a missing product", "SUPPHEAD", inhno, kMissingProduct);
        if (outside)
            note("supplier line outside the purchase analysis", "SUPPHEAD", inhno, "FREIGHT");
        if (s.number == kSharedNumber)
            note("supplier with a customer's number", "SUPPHEAD", inhno, "1001");
    }

    std::vector<Line> purchaseLines(int supplier, std::int64_t m) {
        const Supplier& s = suppliers_[static_cast<std::size_t>(supplier)];
        std::vector<Line> lines;
        if (supplier == 1) {
            lines.push_back(purchaseLine(freightIndex_, s));
            return lines;
        }
        int count = static_cast<int>(rng_.between(1, 8));
        std::vector<int> chosen;
        for (int i = 0; i < count; ++i) {
            int product = s.products.empty() ? productPicker_.pick(rng_) : s.products.pick(rng_);
            if (std::find(chosen.begin(), chosen.end(), product) != chosen.end())
                continue;
            chosen.push_back(product);
        }
        if (m % 173 == 3)
            chosen.push_back(-1);
        if (m % 4 == 2 || rng_.chance(1, 5))
            chosen.push_back(freightIndex_);
        for (int product : chosen)
            lines.push_back(purchaseLine(product, s));
        return lines;
    }

    void supplierReturn(int supplier, DayNumber day) {
        const Supplier& s = suppliers_[static_cast<std::size_t>(supplier)];
        int product = s.products.empty() ? productPicker_.pick(rng_) : s.products.pick(rng_);
        const Product& p = products_[static_cast<std::size_t>(product)];
        Decimal qty = p.kind == QtyKind::Bulk ? Decimal(100) : Decimal(rng_.between(1, 6));
        Line l = priced(product, qty, p.unitCost, p.unitCost, s.discount, true);
        l.cost = l.net().rounded(2);
        emitPurchase(supplier, day, true, true, {l});
    }

    void supplierStream() {
        const std::int64_t budget = std::max<std::int64_t>(30, sizes_.salesLines / 6);
        // A few bills dated in the days before the year and after it.
        const std::int64_t edge = std::max<std::int64_t>(1, budget / 4000);
        for (std::int64_t i = 0; i < edge; ++i)
            emitPurchase(static_cast<int>(2 + i) % sizes_.suppliers, dayNumber(2025, 6, 27), false,
                         true, purchaseLines(static_cast<int>(2 + i) % sizes_.suppliers, 1));
        std::int64_t m = 0, carried = 0;
        overTheYear(budget, [&](DayNumber day, std::int64_t share, bool) {
            carried += share;
            while (carried > 0) {
                int supplier = m % 50 == 1 ? 0 : supplierPicker_.pick(rng_);
                // The carrier bills freight alone; the placed cases need goods.
                if (supplier == 1 && (m % 173 == 3 || m % 23 == 4))
                    supplier = 0;
                std::vector<Line> doc = purchaseLines(supplier, m);
                carried -= static_cast<std::int64_t>(doc.size());
                emitPurchase(supplier, day, false, m % 131 != 5, doc);
                if (m % 23 == 4 || rng_.chance(1, 40))
                    supplierReturn(supplier == 1 ? 0 : supplier, day);
                ++m;
            }
        });
        for (std::int64_t i = 0; i < edge; ++i)
            emitPurchase(static_cast<int>(3 + i) % sizes_.suppliers, dayNumber(2026, 7, 1), false,
                         true, purchaseLines(static_cast<int>(3 + i) % sizes_.suppliers, 2));
    }

    // ------------------------------------------------------------ writing masters

    void writeControl() {
        CsvFile& f = out("CONTROL");
        f.text(kCompanyName);
        f.flag(kCurrentPeriod);
        f.day(yearEnd_);  // the working date: the last day of the year
        f.day(yearEnd_);  // end of the current month, June
        f.day(yearStart_);
        f.day(yearEnd_);
        // Nothing posted yet: the analysis update fills the totals.
        for (int i = 0; i < 20; ++i)
            f.amount(0);
        f.endRow();
    }

    void writeGroups() {
        CsvFile& cg = out("CUSGROUP");
        for (const auto& g : kCustomerGroups) {
            cg.text(g.code);
            cg.text(g.desc);
            cg.endRow();
        }
        CsvFile& sg = out("SUPGROUP");
        for (const auto& [code, desc] : kSupplierGroups) {
            sg.text(code);
            sg.text(desc);
            sg.endRow();
        }
        CsvFile& pg = out("PROGROUP");
        for (const auto& g : kProductGroups) {
            pg.text(g.code);
            pg.text(g.desc);
            pg.endRow();
        }
        pg.text("SERV");
        pg.text("Services & Freight");
        pg.endRow();
    }

    // Last year's figure for a bucket: this year's, scaled per record with
    // a little noise per period.
    Decimal lastYear(const Decimal& thisYear, int percentOfThisYear, int places = 2) {
        int p = percentOfThisYear + static_cast<int>(rng_.between(-8, 8));
        return (thisYear * percent(p)).rounded(places);
    }

    // A season for records with no sales this year to scale from.
    static Decimal season(int k, std::int64_t monthly) {
        static const int kWeight[12] = {9, 9, 10, 11, 12, 10, 6, 9, 11, 9, 10, 11};
        return money(monthly * kWeight[k] / 10);
    }

    void writeCustomers() {
        CsvFile& f = out("CUSTOMER");
        for (auto& c : customers_) {
            Buckets lyQty{}, lyAmt{};
            bool lapsed = c.firstPeriod > kPeriods;
            std::int64_t monthly = rng_.between(20'000, 400'000);
            for (int k = 0; k < kPeriods; ++k) {
                auto i = static_cast<std::size_t>(k);
                if (lapsed) {
                    lyAmt[i] = (season(k, monthly) * percent(rng_.between(80, 120))).rounded(2);
                    lyQty[i] = Decimal(rng_.between(5, 60));
                } else if (c.firstPeriod == 1) {
                    lyAmt[i] = lastYear(c.amt[i], c.lastYearPercent);
                    lyQty[i] = lastYear(c.qty[i], c.lastYearPercent, 0);
                }
            }
            Decimal ytdAmt, lyrAmt;
            std::int64_t ytdInvoices = 0;
            for (int k = 0; k < kPeriods; ++k) {
                ytdAmt += c.amt[static_cast<std::size_t>(k)];
                lyrAmt += lyAmt[static_cast<std::size_t>(k)];
                ytdInvoices += c.invoices[static_cast<std::size_t>(k)];
            }
            f.number(c.number);
            f.text("");
            f.text(c.name);
            f.text(c.alpha);
            f.text(kCustomerGroups[static_cast<std::size_t>(c.group)].code);
            // Ageing: current, 30, 60 and 90 days.
            f.amount((c.amt[11] * percent(rng_.between(40, 100))).rounded(2) +
                     (lapsed && &c == &customers_.back() ? money(-14850) : Decimal(0)));
            f.amount((c.amt[10] * percent(rng_.between(0, 35))).rounded(2));
            f.amount((c.amt[9] * percent(rng_.between(0, 8))).rounded(2));
            f.amount(rng_.chance(1, 20) ? (c.amt[8] * percent(rng_.between(5, 30))).rounded(2)
                                        : Decimal(0));
            f.amount(c.invoices[kCurrentPeriod - 1]);
            f.amount(ytdInvoices);
            f.amount(ytdAmt);
            f.amount(lyrAmt);
            for (const auto& v : c.amt)
                f.amount(v);
            for (const auto& v : c.net)
                f.amount(v);
            for (const auto& v : lyQty)
                f.amount(v);
            for (const auto& v : lyAmt)
                f.amount(v);
            f.endRow();
        }
    }

    void writeSuppliers() {
        CsvFile& f = out("SUPPLIER");
        for (auto& s : suppliers_) {
            f.number(s.number);
            f.text("");
            f.text(s.name);
            f.text(s.alpha);
            f.text(s.group);
            Decimal gross = percent(110);
            f.amount((s.net[11] * gross * percent(rng_.between(50, 100))).rounded(2));
            f.amount((s.net[10] * gross * percent(rng_.between(0, 30))).rounded(2));
            f.amount(0);
            f.amount(0);
            for (const auto& v : s.net)
                f.amount(v);
            for (const auto& v : s.qty)
                f.amount(lastYear(v, s.lastYearPercent, 0));
            for (const auto& v : s.net)
                f.amount(lastYear(v * gross, s.lastYearPercent));
            f.endRow();
        }
    }

    void writeProducts() {
        CsvFile& f = out("PRODUCT");
        for (auto& p : products_) {
            Decimal ytdQty, ytdAmt;
            for (int k = 0; k < kPeriods; ++k) {
                ytdQty += p.salesQty[static_cast<std::size_t>(k)];
                ytdAmt += p.salesAmt[static_cast<std::size_t>(k)];
            }
            f.text(p.code);
            f.text(p.desc);
            f.text(p.alpha);
            f.text(p.longdesc);
            f.text(p.group);
            f.flag(p.purchaseAnalysis ? 1 : 0);
            f.amount(p.salesQty[kCurrentPeriod - 1]);
            f.amount(p.salesAmt[kCurrentPeriod - 1]);
            f.amount(ytdQty);
            f.amount(ytdAmt);
            for (const auto& v : p.salesAmt)
                f.amount(v);
            for (const auto& v : p.purchAmt)
                f.amount(v);
            std::int64_t monthly = rng_.between(1, 40);
            for (int k = 0; k < kPeriods; ++k) {
                const Decimal& q = p.salesQty[static_cast<std::size_t>(k)];
                f.amount(p.soldLastYearOnly ? Decimal(monthly * (k % 3 + 1) / 2)
                                            : lastYear(q, p.lastYearPercent, 0));
            }
            for (int k = 0; k < kPeriods; ++k) {
                const Decimal& a = p.salesAmt[static_cast<std::size_t>(k)];
                f.amount(p.soldLastYearOnly
                             ? (p.price * Decimal(monthly * (k % 3 + 1) / 2)).rounded(2)
                             : lastYear(a, p.lastYearPercent));
            }
            f.endRow();
        }
    }

    // ------------------------------------------------------------ summary

    SampleSummary summary() const {
        SampleSummary s;
        for (const auto& f : files_)
            s.tables.push_back({f->table(), f->rows()});
        s.yearStart = yearStart_;
        s.yearEnd = yearEnd_;
        s.period = kCurrentPeriod;
        s.salesLinesInYear = linesInYear_;
        const Customer& shared = customers_[0];
        s.cases.push_back({"customer and supplier with the same number",
                           "CUSTOMER " + std::to_string(shared.number) + " and SUPPLIER " +
                               std::to_string(suppliers_[0].number)});
        s.cases.push_back({"lower-case product code", std::string("PRODUCT ") + kLowerCaseProduct});
        s.cases.push_back({"products outside the purchase analysis",
                           "PRODUCT FREIGHT and LABOUR (PURCH_ANALYSIS 0)"});
        s.cases.push_back(
            {"product missing from the product file", std::string("PROCODE ") + kMissingProduct});
        int lapsed = 0, deadStock = 0;
        for (const auto& c : customers_)
            lapsed += c.firstPeriod > kPeriods;
        for (const auto& p : products_)
            deadStock += p.soldLastYearOnly;
        s.cases.push_back({"customers with sales last year only",
                           std::to_string(lapsed) + ", from CUSTOMER " +
                               std::to_string(customers_.back().number) + " down"});
        s.cases.push_back({"products not sold this year", std::to_string(deadStock)});
        for (const auto& c : cases_) {
            std::string where = c.table + " INHNO " + std::to_string(c.first);
            if (c.count > 1)
                where += " and " + std::to_string(c.count - 1) + " more";
            if (!c.detail.empty())
                where += " (" + c.detail + ")";
            s.cases.push_back({c.name, where});
        }
        return s;
    }

    Rng rng_;
    Sizes sizes_;
    std::filesystem::path dir_;
    DayNumber yearStart_ = kNoDate, yearEnd_ = kNoDate;
    std::vector<std::unique_ptr<CsvFile>> files_;
    CsvFile *inhead_ = nullptr, *inline_ = nullptr, *supphead_ = nullptr, *suppline_ = nullptr;

    std::vector<Product> products_;
    std::vector<std::uint64_t> productWeight_;
    std::vector<Customer> customers_;
    std::set<std::string> names_;
    std::vector<Supplier> suppliers_;
    Picker productPicker_, customerPicker_, supplierPicker_;
    int freightIndex_ = -1, labourIndex_ = -1, promoIndex_ = -1;

    std::array<Recent, 32> recent_{};
    std::size_t recentNext_ = 0, recentCount_ = 0;

    std::int32_t salesHeaders_ = 0, invoiceNumbers_ = 0, creditNotes_ = 0;
    std::int32_t supplierHeaders_ = 0, supplierInvoices_ = 0, supplierCredits_ = 0;
    std::int64_t linesInYear_ = 0;
    std::vector<CaseLog> cases_;
};

}  // namespace

std::optional<SampleSize> parseSampleSize(std::string_view text) {
    if (text == "small")
        return SampleSize::Small;
    if (text == "medium")
        return SampleSize::Medium;
    if (text == "large")
        return SampleSize::Large;
    return std::nullopt;
}

std::string_view sampleSizeName(SampleSize size) {
    switch (size) {
        case SampleSize::Small:
            return "small";
        case SampleSize::Medium:
            return "medium";
        case SampleSize::Large:
            return "large";
    }
    return "small";
}

std::int64_t SampleSummary::rows(std::string_view table) const {
    for (const auto& t : tables)
        if (t.table == table)
            return t.rows;
    return 0;
}

SampleSummary writeSampleCompany(const SampleOptions& options, const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw std::runtime_error("cannot create " + dir + ": " + error.message());
    Generator generator(options, dir);
    return generator.run();
}

std::string describeSample(const SampleSummary& summary) {
    std::string text = "Financial year " + isoDate(summary.yearStart) + " to " +
                       isoDate(summary.yearEnd) + ", current period " +
                       std::to_string(summary.period) + "\n";
    for (const auto& t : summary.tables)
        text += "  " + t.table + ".csv: " + std::to_string(t.rows) + " rows\n";
    text +=
        "Sales invoice lines dated in the year: " + std::to_string(summary.salesLinesInYear) + "\n";
    for (const auto& c : summary.cases)
        text += "  " + c.name + ": " + c.where + "\n";
    return text;
}

}  // namespace sa::app
