/*
 * Gives analysis records their key, hash and bucket access. AnalysisKeyHash serves the map of the
 * posting book, and buckets() turns a measure into one of the five families, whose operator[] then
 * takes a period from 1 to 12. A period outside that range or an unknown measure stops the process
 * through SA_UPDATE_CHECK before a wrong bucket is touched.
 */
#include "update/analysis_record.h"

#include <fmt/format.h>

#include <functional>

#include "update/check.h"
#include "update/texts.h"

namespace sa::update {

std::string_view analysisType(Kind kind) {
    return kind == Kind::Sales ? "C" : "S";
}

std::size_t AnalysisKeyHash::operator()(const AnalysisKey& key) const {
    std::hash<std::string_view> text;
    std::size_t h = std::hash<std::int32_t>()(key.SUPCUSNO);
    for (const std::string* part :
         {&key.EOY, &key.TYPE, &key.GRPCODE, &key.PROCODE, &key.PGRCODE}) {
        // Multiplying before each xor makes position count, so swapping GRPCODE and PROCODE
        // normally gives another hash; unsigned overflow simply wraps.
        h = h * 1000003u ^ text(*part);
    }
    return h;
}

Decimal& PeriodBuckets::operator[](int period) {
    SA_UPDATE_CHECK(period >= 1 && period <= kPeriods, "bucket period outside 1..12");
    return buckets_[period - 1];
}

const Decimal& PeriodBuckets::operator[](int period) const {
    SA_UPDATE_CHECK(period >= 1 && period <= kPeriods, "bucket period outside 1..12");
    return buckets_[period - 1];
}

Decimal PeriodBuckets::sum() const {
    Decimal total;
    for (const Decimal& bucket : buckets_)
        total += bucket;
    return total;
}

std::string bucketFieldName(Measure measure, int period) {
    SA_UPDATE_CHECK(period >= 1 && period <= kPeriods, "bucket period outside 1..12");
    // The period is padded to two digits, so 3 gives _P03 and 12 gives _P12.
    return fmt::format("{}_P{:02d}", measureStem(measure), period);
}

AnalysisRecord AnalysisRecord::withKey(const AnalysisKey& key) {
    AnalysisRecord record;
    record.EOY = key.EOY;
    record.TYPE = key.TYPE;
    record.SUPCUSNO = key.SUPCUSNO;
    record.GRPCODE = key.GRPCODE;
    record.PROCODE = key.PROCODE;
    record.PGRCODE = key.PGRCODE;
    return record;
}

AnalysisKey AnalysisRecord::key() const {
    return AnalysisKey{EOY, TYPE, SUPCUSNO, GRPCODE, PROCODE, PGRCODE};
}

PeriodBuckets& AnalysisRecord::buckets(Measure measure) {
    switch (measure) {
        case Measure::QTY:
            return QTY;
        case Measure::AMT:
            return AMT;
        case Measure::NET:
            return NET;
        case Measure::DIS:
            return DIS;
        case Measure::COS:
            return COS;
    }
    // Reached only by a value outside the enumerators; the check aborts, so the return below it
    // never runs.
    SA_UPDATE_CHECK(false, "unknown measure");
    return QTY;
}

const PeriodBuckets& AnalysisRecord::buckets(Measure measure) const {
    // The cast lets one switch serve both overloads; the non-const one only picks a member and
    // writes nothing.
    return const_cast<AnalysisRecord*>(this)->buckets(measure);
}

std::string AnalysisOverflow::message() const {
    return text::analysisValueTooLarge(DOCNO, PROCODE, measureWord(measure));
}

}  // namespace sa::update
