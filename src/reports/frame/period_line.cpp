/*
 * Turns the ANALYSIS record in the calling thread's buffer into the sixteen figures of one report
 * line, and formats a party's group heading. The record must already be in the buffer when
 * fromAnalysis runs, because it does not fetch one. Buckets picks out the month and adds up the
 * year, tax and margins are derived from those amounts, and fill then copies the finished line
 * into the report's record under the names the layouts use.
 */
#include "reports/frame/period_line.h"

#include <cstdio>

#include "platform/core/picture.h"

namespace sa::reports {
namespace {

const data::FileId& analysisFile() {
    static const data::FileId file = data::file("ANALYSIS");
    return file;
}

Decimal money(const Decimal& value, const char* name) {
    return kMoney.store(value, name);
}

// The first `count` code points of UTF-8 text.
std::string cutCharacters(std::string_view text, int count) {
    std::size_t at = 0;
    int seen = 0;
    while (at < text.size() && seen < count) {
        // Made unsigned first: as a signed char, a byte from 0x80 up would be negative and pass
        // for a one-byte character.
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 1;
        at += length;
        ++seen;
    }
    // A sequence cut short at the end can push the position past the text, hence the limit to its
    // size.
    return std::string(text.substr(0, at < text.size() ? at : text.size()));
}

}  // namespace

Buckets::Buckets(std::string_view prefixedBase) {
    for (int period = 1; period <= 12; ++period) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "_P%02d", period);
        // Period 3 of ANS:NET becomes ANS:NET_P03, kept at index 2.
        fields_[period - 1] = data::field(std::string(prefixedBase) + suffix);
    }
}

Decimal Buckets::month(const data::Buffer& buffer, int period) const {
    if (!isBucketPeriod(period))
        return Decimal{};
    return buffer.decimal(fields_[period - 1]);
}

Decimal Buckets::year(const data::Buffer& buffer) const {
    return buffer.sum(fields_);
}

// A later month() must ask for the same period, as no other bucket is added to the view's reads; a
// period outside 1..12 adds the year's sum alone.
void Buckets::readMonthAndYear(data::ViewSpec& view, int period) const {
    if (isBucketPeriod(period))
        view.reads.push_back(fields_[period - 1]);
    view.sums.emplace_back(std::begin(fields_), std::end(fields_));
}

Decimal percentOf(const Decimal& part, const Decimal& whole, int places) {
    const FieldSpec& spec = places >= 5 ? kPercent5 : kPercent4;
    return spec.store(part / whole * Decimal(100), "percentage");
}

PeriodLine PeriodLine::fromAnalysis(int period) {
    static const Buckets qty("ANS:QTY"), amt("ANS:AMT"), net("ANS:NET"), dis("ANS:DIS"),
        cos("ANS:COS");
    const data::Buffer& ans = data::buffer(analysisFile());
    PeriodLine line;
    line.mtdQty = money(qty.month(ans, period), "MtdQty");
    line.mtdAmt = money(amt.month(ans, period), "MtdAmt");
    line.mtdNet = money(net.month(ans, period), "MtdNet");
    line.mtdDis = money(dis.month(ans, period), "MtdDis");
    line.mtdCos = money(cos.month(ans, period), "MtdCos");
    // Taken from the two stored amounts, so the tax agrees with them: 120.00 less 100.00 gives
    // 20.00.
    line.mtdTax = money(line.mtdAmt - line.mtdNet, "MtdTax");
    line.ytdQty = money(qty.year(ans), "YtdQty");
    line.ytdAmt = money(amt.year(ans), "YtdAmt");
    line.ytdNet = money(net.year(ans), "YtdNet");
    line.ytdDis = money(dis.year(ans), "YtdDis");
    line.ytdCos = money(cos.year(ans), "YtdCos");
    line.ytdTax = money(line.ytdAmt - line.ytdNet, "YtdTax");
    line.mtdMarginAmount = money(line.mtdNet - line.mtdCos, "MTDMarginAmount");
    line.ytdMarginAmount = money(line.ytdNet - line.ytdCos, "YTDMarginAmount");
    // Margin on cost, not on net: net 150 and cost 100 give 50 percent.
    line.mtdMarginPercent = percentOf(line.mtdNet - line.mtdCos, line.mtdCos);
    line.ytdMarginPercent = percentOf(line.ytdNet - line.ytdCos, line.ytdCos);
    return line;
}

void PeriodLine::fill(report::Record& record) const {
    record.set("MtdQty", mtdQty)
        .set("MtdAmt", mtdAmt)
        .set("MtdNet", mtdNet)
        .set("MtdDis", mtdDis)
        .set("MtdTax", mtdTax)
        .set("MtdCos", mtdCos)
        .set("YtdQty", ytdQty)
        .set("YtdAmt", ytdAmt)
        .set("YtdNet", ytdNet)
        .set("YtdDis", ytdDis)
        .set("YtdTax", ytdTax)
        .set("YtdCos", ytdCos)
        .set("MTDMarginAmount", mtdMarginAmount)
        .set("YTDMarginAmount", ytdMarginAmount)
        .set("MTDMarginPercent", mtdMarginPercent)
        .set("YTDMarginPercent", ytdMarginPercent);
}

std::string partyHeading(std::int64_t number, std::string_view name) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(number));
    std::string heading = std::string(digits) + ": ";
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    heading += name;
    // The limit counts the number and the colon too: six digits and ": " leave 37 characters for
    // the name.
    return cutCharacters(heading, 45);
}

}  // namespace sa::reports
