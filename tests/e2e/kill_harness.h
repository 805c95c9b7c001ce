#pragma once
// Posting under SIGKILL: a company made from `sa sample` and `sa import`,
// `sa update --yes` killed at seeded random moments, and after every kill a
// check that the analysis equals a plain sum over the lines of exactly the
// invoices marked posted (none half posted, none counted twice), and that
// `sa verify` finds it so too; the run to the end leaves a company that
// `sa verify` passes whole.
#include <cstdint>
#include <string>

namespace sa::test {

// `sa sample --size SIZE --seed 7` imported into DIR/NAME.
std::string makeSampleCompany(const std::string& dir, const std::string& name,
                              const std::string& size);
// The same, posted with `sa update --yes`.
std::string makePostedCompany(const std::string& dir, const std::string& name,
                              const std::string& size);
// `sa export TABLE` of a company.
std::string exportTable(const std::string& db, const std::string& table);
// ANALYSIS, CONTROL, INHEAD and SUPPHEAD as exported, one after the other.
std::string snapshot(const std::string& db);

// Empty when the company's ANALYSIS equals the sum over the lines of the
// headers posted since `pristineDb` (a copy made before any update);
// otherwise what differs.
std::string checkPostings(const std::string& db, const std::string& pristineDb);

// The analysis records `sa verify` compared when it printed every one of
// them equal to what the posted invoices give; -1 when it did not.
long recordsAllEqual(const std::string& verifyOutput);

struct KillReport {
    int kills = 0;             // runs killed while they ran
    int finished = 0;          // runs that ended before their kill (the company starts afresh)
    std::string failure;       // first inconsistency, empty when none
    std::string finalFailure;  // final state against the quiet run, empty when equal
};

// Kills `sa update --yes` on a copy of the medium sample company `kills`
// times, checks after each, then runs it to the end and compares with a
// quiet run. Seeded: the same seed gives the same delays. The killed copy is
// a file in `workdir`, or the PostgreSQL company `killed` when given.
KillReport killSoak(int kills, std::uint32_t seed, const std::string& workdir,
                    const std::string& killed = {});

}  // namespace sa::test
