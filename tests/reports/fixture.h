#pragma once
// A small posted company for the report tests: its analysis rows are
// written directly, with buckets from simple formulas that the tests use
// again to work out every figure they expect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "data/company.h"
#include "data/record.h"
#include "platform/core/date.h"
#include "platform/core/decimal.h"
#include "platform/core/ini.h"
#include "platform/core/picture.h"
#include "platform/window/scripted.h"
#include "support/files.h"
#include "support/xml.h"

namespace sa::reports::test {

using TempFolder = ::sa::test::TempDir;

using ::sa::test::readFile;

// One band element of an XML report output and its labelled values.
struct XmlBand {
    std::string name;
    std::map<std::string, std::string> values;
};

// The bands whose names match `names` (a regex: "Detail|ReportFooter"), in
// output order; a document that is not well-formed fails the test.
inline std::vector<XmlBand> xmlBands(const std::string& xml, const std::string& names) {
    const std::regex wanted(names);
    std::vector<XmlBand> bands;
    for (auto& band : ::sa::test::xmlBands(xml))
        if (std::regex_match(band.name, wanted))
            bands.push_back({band.name, std::move(band.values)});
    return bands;
}

// A value as a control with `picture` prints it, without the leading blanks.
inline std::string shownText(const Decimal& value, const char* picture) {
    std::string text = formatPicture(value, picture);
    auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// One analysis row as the fixture writes it: five measures of twelve buckets.
struct AnalysisRow {
    std::string eoy;
    std::string type;
    int number;
    std::string product;
    Decimal qty[12], amt[12], net[12], dis[12], cos[12];
};

inline Decimal d(const char* text) {
    return Decimal::parse(text);
}

// Buckets by formula: row `seed` gives different figures to every row.
inline AnalysisRow formulaRow(std::string eoy, std::string type, int number, std::string product,
                              int seed, bool noCost = false) {
    AnalysisRow row{
        std::move(eoy), std::move(type), number, std::move(product), {}, {}, {}, {}, {}};
    for (int p = 1; p <= 12; ++p) {
        Decimal s(seed), period(p);
        row.qty[p - 1] = s * period;
        row.amt[p - 1] = kMoney.store(d("12.34") * s + period * d("3.07"), "amt");
        row.net[p - 1] = kMoney.store(row.amt[p - 1] - d("1.11") * period, "net");
        row.dis[p - 1] = kMoney.store(d("0.50") * period, "dis");
        row.cos[p - 1] = noCost ? Decimal{} : kMoney.store(row.net[p - 1] * d("0.6"), "cos");
    }
    return row;
}

inline std::string bucketName(const char* prefix, const char* measure, int p) {
    char name[32];
    std::snprintf(name, sizeof name, "%s:%s_P%02d", prefix, measure, p);
    return name;
}

inline void insertOrFail(data::Buffer& b) {
    ASSERT_EQ(b.insert(), data::Result::Ok) << b.lastError();
}

inline void writeAnalysis(const AnalysisRow& row) {
    data::Buffer& ans = data::buffer("ANALYSIS");
    ans.clear();
    ans.setText(data::field("ANS:EOY"), row.eoy);
    ans.setText(data::field("ANS:TYPE"), row.type);
    ans.setNumber(data::field("ANS:SUPCUSNO"), row.number);
    ans.setText(data::field("ANS:PROCODE"), row.product);
    for (int p = 1; p <= 12; ++p) {
        ans.setDecimal(data::field(bucketName("ANS", "QTY", p)), row.qty[p - 1]);
        ans.setDecimal(data::field(bucketName("ANS", "AMT", p)), row.amt[p - 1]);
        ans.setDecimal(data::field(bucketName("ANS", "NET", p)), row.net[p - 1]);
        ans.setDecimal(data::field(bucketName("ANS", "DIS", p)), row.dis[p - 1]);
        ans.setDecimal(data::field(bucketName("ANS", "COS", p)), row.cos[p - 1]);
    }
    insertOrFail(ans);
}

// Customer / supplier net of period p and product sales of period p.
inline Decimal customerNet(int number, int p) {
    return Decimal(1000 + number % 97) + Decimal(10 * p);
}
inline Decimal productSales(const std::string& code, int p) {
    return Decimal(2000 + static_cast<int>(code.size()) * 100) + Decimal(20 * p);
}
inline const Decimal kCompanyNet = Decimal::parse("54321.00");

inline void writeCustomer(int number, const std::string& name, const char* alpha,
                          const char* file = "CUSTOMER", const char* prefix = "CUS") {
    data::Buffer& b = data::buffer(file);
    std::string p = std::string(prefix) + ":";
    b.clear();
    b.setNumber(data::field(p + (std::string(prefix) == "CUS" ? "CUSNO" : "SUPNO")), number);
    b.setText(data::field(p + "NAME"), name);
    b.setText(data::field(p + "ALPHA"), alpha);
    b.setDecimal(data::field(p + "BALANCE_1"), d("100.00"));
    b.setDecimal(data::field(p + "BALANCE_2"), d("-20.00"));
    b.setDecimal(data::field(p + "BALANCE_4"), d("5.50"));
    for (int period = 1; period <= 12; ++period)
        b.setDecimal(
            data::field(bucketName(prefix, "NET", period)),
            std::string(prefix) == "CUS" ? customerNet(number, period) : Decimal(777 * period));
    insertOrFail(b);
}

inline void writeProduct(const std::string& code, const std::string& description) {
    data::Buffer& b = data::buffer("PRODUCT");
    b.clear();
    b.setText(data::field("PRO:PROCODE"), code);
    b.setText(data::field("PRO:DESC"), description.substr(0, 20));
    b.setText(data::field("PRO:LONGDESC"), description);
    for (int period = 1; period <= 12; ++period)
        b.setDecimal(data::field(bucketName("PRO", "SALES_AMT", period)),
                     productSales(code, period));
    insertOrFail(b);
}

inline void writeControl(int period) {
    data::Buffer& b = data::buffer("CONTROL");
    b.clear();
    b.setText(data::field("CTL:CONAME"), "Fixture Hardware Ltd");
    b.setByte(data::field("CTL:PERIOD"), period);
    b.setDate(data::field("CTL:EOMDATE"), dayNumber(2025, 9, 30));
    b.setDate(data::field("CTL:YEAREND"), dayNumber(2026, 6, 30));
    b.setDecimal(data::field("CTL:TY_SALES_NET"), kCompanyNet);
    insertOrFail(b);
}

inline void writePeriod(const std::string& eoy) {
    data::Buffer& b = data::buffer("ANPERIOD");
    b.clear();
    b.setText(data::field("ANP:EOY"), eoy);
    insertOrFail(b);
}

// The rows of the fixture company; the tests work their figures out from these.
inline std::vector<AnalysisRow> fixtureRows() {
    std::vector<AnalysisRow> rows;
    rows.push_back(formulaRow("202606", "C", 200, "BOLT-10", 1));
    rows.push_back(formulaRow("202606", "C", 200, "NUT-5", 2, /*noCost=*/true));
    rows.push_back(formulaRow("202606", "C", 1500, "BOLT-10", 3));
    rows.push_back(formulaRow("202606", "S", 200, "BOLT-10", 4));  // a supplier, same number
    rows.push_back(formulaRow("202606", "C", 4242, "NUT-5", 5));   // no such customer
    rows.push_back(formulaRow("202506", "C", 200, "BOLT-10", 6));  // last year
    rows.push_back(formulaRow("202606", "C", 7, "WASHER", 7));     // no such product
    return rows;
}

// Makes the company in `folder` and the settings beside it; PathDocument is
// the folder itself.
class ReportCompany : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.reset();
        folder_.emplace();
        data::openCompany(folder_->file("company.db"), {.createIfMissing = true});
        settings_.init(folder_->file("SA.INI"));
        settings_.set("Global", "PathDocument", folder_->path());
        setCurrentSettings(&settings_);
        setToday(dayNumber(2024, 3, 7));
    }
    void TearDown() override {
        window::setBackend(nullptr);
        setCurrentSettings(nullptr);
        setToday(std::nullopt);
        data::closeThreadConnection();
    }
    void fill(int period = 3, bool periods = true) {
        writeControl(period);
        if (periods) {
            writePeriod("202506");
            writePeriod("202606");
        }
        writeCustomer(7, "Seven Small Works", "SEVEN");
        writeCustomer(200, "Acme Builders", "ACME");
        writeCustomer(1500, "Zenith Supplies Partnership and Sons Ltd", "ZEN");
        writeCustomer(200, "Two Hundred Steel", "TWOHU", "SUPPLIER", "SUP");
        writeProduct("BOLT-10", "Bolt 10 mm, zinc plated");
        writeProduct("NUT-5", "Nut 5 mm");
        for (const auto& row : fixtureRows())
            writeAnalysis(row);
    }

    std::optional<TempFolder> folder_;
    IniClass settings_;
};

}  // namespace sa::reports::test
