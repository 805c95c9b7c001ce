// Posting the large sample company against the bound of one SQL statement
// on the same data: a whole year (INSERT ... SELECT ... GROUP BY into a
// table made like ANALYSIS), and one more month into a full year (INSERT ...
// ON CONFLICT DO UPDATE into ANALYSIS). Prints both times, their ratio and
// the peak memory of the posting; checks that both give the same analysis.
//
//     bench_post [--size large|medium] [--keep DIR] [--only year]
#include <cstdio>
#include <string>

#include "../support/posting_bound.h"
#include "data/company.h"
#include "update/posting_run.h"

namespace {

using namespace bench;

// The bound: one statement computing both kinds' analysis into `table`.
double sqlBound(const std::string& path, const std::string& insert, const std::string& tail) {
    Db db(path);
    Year y = yearOf(db);
    std::string sql = insert + " SELECT * FROM (" + kindSelect(true) + " UNION ALL " +
                      kindSelect(false) + ") WHERE true" + tail;
    auto t = Clock::now();
    db.exec("BEGIN IMMEDIATE");
    db.run(sql, {{":start", y.startMonth}, {":ys", y.start}, {":ye", y.end}}, {{":eoy", y.eoy}});
    db.exec("COMMIT");
    return seconds(t);
}

class QuietFace : public sa::update::PostingFace {
  public:
    void progress(const std::string&) override {}
    void message(std::string_view, std::string_view, bool, const std::string&) override {
        ++messages;
    }
    int messages = 0;
};

struct Posted {
    double seconds = 0, peak = 0;
    std::size_t invoices = 0, lines = 0;
};

Posted post(const std::string& path) {
    sa::data::openCompany(path);
    Db control(path);
    Year y = yearOf(control);
    auto year = sa::update::FinancialYear::fromControl(static_cast<sa::DayNumber>(y.start),
                                                       static_cast<sa::DayNumber>(y.end));
    if (!year)
        throw std::runtime_error("the sample's year cannot be posted");
    int period = static_cast<int>(control.number("SELECT PERIOD FROM CONTROL"));
    QuietFace face;
    Posted result;
    resetPeak();
    auto t = Clock::now();
    for (auto kind : {sa::update::Kind::Sales, sa::update::Kind::Purchases}) {
        sa::update::KindRun run = sa::update::postKind(kind, *year, period, face);
        result.invoices += run.tally.invoices + run.tally.creditNotes;
        result.lines += run.tally.linesPosted;
    }
    result.seconds = seconds(t);
    result.peak = peakMiB();
    sa::data::closeThreadConnection();
    return result;
}

void report(const char* what, const Posted& posted, double bound) {
    std::printf(
        "%s: posting %.2f s (%zu invoices, %zu lines, peak %.1f MiB), one statement %.2f s, "
        "ratio %.2f (target 1.0, bound 3.0)\n",
        what, posted.seconds, posted.invoices, posted.lines, posted.peak, bound,
        posted.seconds / bound);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options options = parseOptions(argc, argv, "post");
    const std::string& dir = options.dir;
    try {
        const std::string pristine = pristineCompany(dir, options.size);

        // A whole year.
        const std::string posted = dir + "/posted.db", bound = dir + "/bound.db";
        copyCompany(pristine, posted);
        copyCompany(pristine, bound);
        Posted year = post(posted);
        makeScratch(bound);
        double yearBound =
            sqlBound(bound, "INSERT INTO SCRATCH (" + kKeyColumns + bucketColumns() + ")", "");
        report("whole year", year, yearBound);
        if (options.only == "year")
            return 0;

        // One more month into a full year: the last month's headers held
        // back, the rest posted, then the month posted.
        const std::string monthly = dir + "/monthly.db", monthBound = dir + "/month_bound.db";
        copyCompany(pristine, monthly);
        Year y;
        {
            Db db(monthly);
            y = yearOf(db);
            for (const char* head : {"INHEAD", "SUPPHEAD"})
                db.run(std::string("UPDATE ") + head +
                           " SET READY = 2 WHERE READY = 1 AND DATE > :cut AND DATE <= :ye",
                       {{":cut", y.end - 30}, {":ye", y.end}});
        }
        post(monthly);
        {
            Db db(monthly);
            for (const char* head : {"INHEAD", "SUPPHEAD"})
                db.exec(std::string("UPDATE ") + head + " SET READY = 1 WHERE READY = 2");
        }
        copyCompany(monthly, monthBound);
        Posted month = post(monthly);
        std::string upsert = " ON CONFLICT (" + kKeyColumns + ") DO UPDATE SET ";
        bool first = true;
        for (const char* m : kMeasures)
            for (int p = 1; p <= 12; ++p) {
                char name[16];
                std::snprintf(name, sizeof name, "%s_P%02d", m, p);
                upsert +=
                    std::string(first ? "" : ", ") + name + " = " + name + " + excluded." + name;
                first = false;
            }
        double oneMonthBound = sqlBound(
            monthBound, "INSERT INTO ANALYSIS (" + kKeyColumns + bucketColumns() + ")", upsert);
        report("one more month", month, oneMonthBound);

        // The same analysis both ways.
        std::int64_t yearDiff = differences(posted, bound, "other.SCRATCH");
        std::int64_t monthDiff = differences(monthly, monthBound, "other.ANALYSIS");
        std::printf(
            "analysis records differing from the statement's: whole year %lld, one more "
            "month %lld\n",
            static_cast<long long>(yearDiff), static_cast<long long>(monthDiff));
        if (yearDiff != 0 || monthDiff != 0)
            return 1;
        if (options.keep.empty())
            fs::remove_all(dir);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_post: %s\n", error.what());
        return 1;
    }
}
