/*
 * Reduces the results of reports, updates, resets, reindexing, panels and plain windows to one
 * common RunOutcome: how the run ended, its tallies, the files it wrote and some summary lines.
 * Each builder starts from a default outcome and sets its end from the results it is given.
 * copyOutcome then flattens a finished outcome into the fixed text buffers of the host's struct.
 */
#include "module/run_outcome.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "update/control_totals.h"

namespace sa::module {
namespace {

long long count(std::size_t n) {
    return static_cast<long long>(n);
}

// A kind's run did not do all it should.
bool brokeOff(const update::KindRun& run) {
    return run.end == update::RunEnd::Stopped || run.writesFailed > 0 || !run.controlWritten;
}

// "  TY_SALES: QTY 1.00 AMT 2.00 ...": the recomputed totals as CONTROL holds them.
void addTotals(const update::KindTotals& totals, std::vector<std::string>& lines) {
    // The loop relies on ten fields, five for each of two scopes: indexes 0 to 4 make the first
    // line, 5 to 9 the second.
    const auto fields = update::controlFields(totals);
    for (std::size_t scope = 0; scope < 2; ++scope) {
        std::string line;
        for (std::size_t i = scope * 5; i < scope * 5 + 5; ++i) {
            std::string_view name = fields[i].name;
            // Cuts at the last underscore, since the prefix can hold one itself: TY_SALES_QTY
            // gives TY_SALES for the line's head and QTY for the figure's label.
            std::size_t split = name.rfind('_');
            if (line.empty())
                line = "  " + std::string(name.substr(0, split)) + ":";
            line += " " + std::string(name.substr(split + 1)) + " " + fields[i].value.toString(2);
        }
        lines.push_back(line);
    }
}

// Needs a size of at least 1, as the terminator is written even when there are no lines.
void copyLines(const std::vector<std::string>& lines, char* to, std::size_t size) {
    std::size_t used = 0;
    to[0] = '\0';
    for (const auto& line : lines) {
        // The 2 covers the newline and the terminator. With a size of 8, "abc" fits (0+3+2) and
        // leaves `used` at 4; a second "abc" needs 9 and ends the copy. Later, shorter lines are
        // not tried, so the host gets an unbroken run from the start.
        if (used + line.size() + 2 > size)
            break;
        std::memcpy(to + used, line.data(), line.size());
        used += line.size();
        to[used++] = '\n';
        to[used] = '\0';
    }
}

// The codes the skipped lines named, the ten largest by net value first:
// what to import (or correct) before the next run.
void addSkippedByProduct(const update::PostingTally& sales, const update::PostingTally& purchases,
                         std::vector<std::string>& lines) {
    // Works on a copy of the sales map; `[]` creates an entry for a code that only the purchases
    // skipped, so both kinds add up under one code.
    std::map<std::string, update::SkippedProduct> all = sales.skippedByProduct;
    for (const auto& [code, product] : purchases.skippedByProduct) {
        all[code].lines += product.lines;
        all[code].net += product.net;
    }
    std::vector<std::pair<std::string, update::SkippedProduct>> largest(all.begin(), all.end());
    // Ranks by magnitude, so a net of -500 comes before one of 100.
    auto size = [](const Decimal& net) { return net.isNegative() ? -net : net; };
    // The map delivers codes in order and the sort is stable, so equal amounts stay in code order.
    std::stable_sort(largest.begin(), largest.end(), [&](const auto& a, const auto& b) {
        return size(b.second.net) < size(a.second.net);
    });
    if (largest.size() > 10)
        largest.resize(10);
    for (const auto& [code, product] : largest)
        lines.push_back("  " + code + ": " + std::to_string(product.lines) +
                        (product.lines == 1 ? " line" : " lines") + ", net " +
                        product.net.toString(2));
}

}  // namespace

RunOutcome reportOutcome(const reports::RunSummary& run) {
    RunOutcome outcome;
    outcome.tally.read = run.read;
    outcome.tally.printed = run.printed;
    if (run.outcome == report::Outcome::Done) {
        // A report that was produced but could not be mailed has failed, yet its file is still
        // listed below.
        outcome.end = run.mailFailed ? SA_RUN_FAILED : SA_RUN_COMPLETED;
        if (!run.output.empty())
            outcome.files.push_back(run.output);
    } else {
        // A refused value the run never got past: where nobody can correct
        // it (batch) it is what ended the run, a bad argument.
        outcome.end = run.failed ? SA_RUN_FAILED : run.refused ? SA_RUN_REFUSED : SA_RUN_CANCELLED;
    }
    return outcome;
}

// Either kind may be absent, so both are tested before use; an absent one adds nothing to the
// failures and leaves its tally as constructed.
RunOutcome updateOutcome(const update::AnalysisUpdate& update, Response response) {
    RunOutcome outcome;
    bool broke = update.periodAddFailed();
    update::PostingTally sales, purchases;
    std::size_t writesFailed = 0;
    for (const auto* run : {&update.sales(), &update.purchases()}) {
        if (!*run)
            continue;
        broke = broke || brokeOff(**run);
        writesFailed += (*run)->writesFailed;
    }
    if (update.sales())
        sales = update.sales()->tally;
    if (update.purchases())
        purchases = update.purchases()->tally;
    // A broken-off kind or a failed period add fails the run whatever the response says.
    // couldNotRun counts only when the response is not a completed request.
    if (broke || (update.couldNotRun() && response != Response::RequestCompleted))
        outcome.end = SA_RUN_FAILED;
    else
        outcome.end = response == Response::RequestCompleted ? SA_RUN_COMPLETED : SA_RUN_CANCELLED;

    outcome.tally.posted = static_cast<std::int64_t>(sales.invoices + sales.creditNotes +
                                                     purchases.invoices + purchases.creditNotes);
    outcome.tally.skipped =
        static_cast<std::int64_t>(sales.productsNotFound + purchases.productsNotFound);
    outcome.tally.failed = static_cast<std::int64_t>(writesFailed);
    // Without a sales run the outcome carries its end and tallies but no summary text.
    if (!update.sales())
        return outcome;
    char line[160];
    for (const auto& [name, tally] :
         {std::pair{"Sales", sales}, std::pair{"Purchases", purchases}}) {
        std::snprintf(line, sizeof line, "%s: %lld invoices and %lld credit notes posted", name,
                      count(tally.invoices), count(tally.creditNotes));
        outcome.summary.push_back(line);
    }
    std::snprintf(line, sizeof line, "Lines skipped (product not found): %lld",
                  static_cast<long long>(outcome.tally.skipped));
    outcome.summary.push_back(line);
    addSkippedByProduct(sales, purchases, outcome.summary);
    // Gathered apart from the summary so that the heading appears only when at least one kind has
    // totals.
    std::vector<std::string> totals;
    for (const auto* run : {&update.sales(), &update.purchases()}) {
        if (*run && (*run)->totals)
            addTotals(*(*run)->totals, totals);
    }
    if (!totals.empty()) {
        outcome.summary.push_back("Control totals:");
        outcome.summary.insert(outcome.summary.end(), totals.begin(), totals.end());
    }
    return outcome;
}

RunOutcome resetOutcome(utilities::ResetTotals::Outcome result) {
    using Result = utilities::ResetTotals::Outcome;
    RunOutcome outcome;
    outcome.end = result == Result::Done     ? SA_RUN_COMPLETED
                  : result == Result::NotRun ? SA_RUN_CANCELLED
                                             : SA_RUN_FAILED;
    return outcome;
}

RunOutcome reindexOutcome(const utilities::Reindex::Report& report) {
    using Status = utilities::Reindex::FileOutcome::Status;
    RunOutcome outcome;
    // The tally fields are reused for files: posted counts those rebuilt, skipped those not
    // present, and failed every other status.
    for (const auto& file : report.files) {
        if (file.status == Status::Rebuilt)
            ++outcome.tally.posted;
        else if (file.status == Status::NotPresent)
            ++outcome.tally.skipped;
        else
            ++outcome.tally.failed;
    }
    if (!report.ran)
        outcome.end = SA_RUN_CANCELLED;
    else
        outcome.end = report.complete() ? SA_RUN_COMPLETED : SA_RUN_FAILED;
    return outcome;
}

RunOutcome panelOutcome(const windows::PanelRun& run, const std::vector<RunOutcome>& tasks) {
    RunOutcome outcome;
    // Failure outranks everything else: one refused click or failed task fails the panel even if
    // it opened normally.
    const bool failed = run.refused > 0 || run.tasks->failedCount() > 0;
    outcome.end = failed ? SA_RUN_FAILED : run.opened ? SA_RUN_COMPLETED : SA_RUN_CANCELLED;
    for (const auto& task : tasks) {
        outcome.tally.read += task.tally.read;
        outcome.tally.printed += task.tally.printed;
        outcome.tally.posted += task.tally.posted;
        outcome.tally.skipped += task.tally.skipped;
        outcome.tally.failed += task.tally.failed;
        outcome.files.insert(outcome.files.end(), task.files.begin(), task.files.end());
        outcome.summary.insert(outcome.summary.end(), task.summary.begin(), task.summary.end());
    }
    return outcome;
}

RunOutcome responseOutcome(Response response) {
    RunOutcome outcome;
    // Any other response counts as cancelled; this path never reports a failure.
    outcome.end = response == Response::RequestCompleted ? SA_RUN_COMPLETED : SA_RUN_CANCELLED;
    return outcome;
}

void copyOutcome(const RunOutcome& from, SaRunOutcome& to) {
    to.end = from.end;
    to.tally = from.tally;
    // Files and summary are cut independently, so a long file list takes no room from the summary.
    copyLines(from.files, to.files, sizeof to.files);
    copyLines(from.summary, to.summary, sizeof to.summary);
}

}  // namespace sa::module
