// `sa verify` on the posted large sample company against the bound of one
// SQL statement that computes the same analysis from the same posted
// invoices (INSERT ... SELECT ... GROUP BY into a table made like ANALYSIS,
// the header query kept apart so that each header's period is worked out
// once). Prints both times, their ratio and the peak memory of the check;
// checks that the check agrees and that the statement's analysis is the
// stored one.
//
//     bench_verify [--size large|medium] [--keep DIR]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/company.h"
#include "support/posting_bound.h"
#include "update/verify_run.h"

namespace {

using namespace bench;

// Peak resident memory since the last reset, in MiB.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// SCRATCH: a table made like ANALYSIS, with its keys, for the statement to fill.
void makeScratch(const std::string& path) {
    Db db(path);
    db.exec("CREATE TABLE SCRATCH AS SELECT * FROM ANALYSIS WHERE 0");
    db.exec("CREATE UNIQUE INDEX SCRATCH_KEY ON SCRATCH (" + kKeyColumns + ")");
    db.exec("CREATE INDEX SCRATCH_SUPCUS ON SCRATCH (SUPCUSNO, PROCODE, EOY, TYPE)");
    db.exec("CREATE INDEX SCRATCH_PROCODE ON SCRATCH (PROCODE, SUPCUSNO, EOY, TYPE)");
}

double statementBound(const std::string& path) {
    Db db(path);
    Year y = yearOf(db);
    std::string sql = "INSERT INTO SCRATCH (" + kKeyColumns + bucketColumns() +
                      ") SELECT * FROM (" + kindSelect(true, 1) + " UNION ALL " +
                      kindSelect(false, 1) + ") WHERE true";
    auto t = Clock::now();
    db.exec("BEGIN IMMEDIATE");
    db.run(sql, {{":start", y.startMonth}, {":ys", y.start}, {":ye", y.end}}, {{":eoy", y.eoy}});
    db.exec("COMMIT");
    return seconds(t);
}

struct Checked {
    double seconds = 0, peak = 0;
    int status = -1;
    std::vector<std::string> report;
};

Checked verify(const std::string& path) {
    sa::data::openCompany(path);
    Checked result;
    resetPeak();
    auto t = Clock::now();
    result.status = sa::update::runVerify(
        {}, [&](bool, const std::string& line) { result.report.push_back(line); });
    result.seconds = seconds(t);
    result.peak = peakMiB();
    sa::data::closeThreadConnection();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options options = parseOptions(argc, argv, "verify");
    const std::string& dir = options.dir;
    try {
        const std::string pristine = pristineCompany(dir, options.size);
        const std::string posted = dir + "/verified.db", bound = dir + "/verify_bound.db";
        copyCompany(pristine, posted);
        mustRun({saBinary(), "--db", posted, "update", "--yes"});
        copyCompany(posted, bound);
        makeScratch(bound);

        double statement = statementBound(bound);
        Checked checked = verify(posted);
        for (const std::string& line : checked.report)
            std::printf("  %s\n", line.c_str());
        std::printf(
            "verify: %.2f s (peak %.1f MiB), one statement %.2f s, ratio %.2f (target 1.0)\n",
            checked.seconds, checked.peak, statement, checked.seconds / statement);

        Db db(bound);
        const std::int64_t records = db.number("SELECT count(*) FROM SCRATCH");
        const std::string compared = "Records compared: " + std::to_string(records) + ": " +
                                     std::to_string(records) + " equal, 0 different";
        bool counted = false;
        for (const std::string& line : checked.report)
            counted = counted || line.rfind(compared, 0) == 0;
        Db withBound(posted);
        withBound.run("ATTACH :other AS other", {}, {{":other", bound}});
        std::int64_t differing = differingAnalysis(withBound, "other.SCRATCH");
        std::printf("analysis records differing from the statement's: %lld; verify %s\n",
                    static_cast<long long>(differing),
                    checked.status == 0 && counted ? "agrees on every one" : "DISAGREES");
        if (differing != 0 || checked.status != 0 || !counted)
            return 1;
        if (options.keep.empty())
            fs::remove_all(dir);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_verify: %s\n", error.what());
        return 1;
    }
}
