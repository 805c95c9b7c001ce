#pragma once
// The sales and purchases posting against the company's data files.
//
// Headers are read in posted-key order from the year start; each invoice's
// analysis changes and its posted mark are written inside a savepoint of
// their own, several invoices to one transaction, so an invoice is posted
// whole or not at all whatever happens to the process. A write that fails
// rolls back to that invoice's savepoint: it stays unposted (the next run
// posts it once) and the run goes on. Every message is shown with no
// transaction open: the work before it is committed first, so no database
// lock is held while a box waits for the user.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/control_totals.h"
#include "update/financial_year.h"
#include "update/posting_plan.h"

namespace sa::update {

// Where a run shows what it does.
class PostingFace {
  public:
    virtual ~PostingFace() = default;
    // The progress window's text ("Processing INHEAD 100234").
    virtual void progress(const std::string& text) = 0;
    // A message with an OK button (information icon when captioned); `beep`
    // before it for a missing customer or supplier.
    virtual void message(std::string_view text, std::string_view caption, bool beep) = 0;
};

struct PostingOptions {
    // A transaction is committed after this many invoices or this long,
    // whichever comes first, so other programs wait briefly for the file.
    std::size_t invoicesPerCommit = 2000;
    std::chrono::milliseconds commitAfter{250};
    // Analysis records held in memory between commits at most; beyond it
    // the run forgets them at its next commit (memory stays flat however
    // many invoices a year has).
    std::size_t recordsHeld = 50000;
    // Called after each invoice is written, before its savepoint is released
    // (tests use it to fail or observe a write). Returning false rolls the
    // invoice back as a failed write would.
    std::function<bool(const InvoicePlan&)> afterInvoice;
};

enum class RunEnd {
    Done,     // every unposted header of the year handled; control totals done
    Stopped,  // a missing customer or supplier, or a value too large: the run ends
};

struct KindRun {
    RunEnd end = RunEnd::Done;
    PostingTally tally;
    std::size_t writesFailed = 0;      // invoices left unposted by a failed write
    std::optional<KindTotals> totals;  // recomputed; none when Stopped or too large
    bool controlWritten = false;
};

// Posts the unposted headers of `year` of one kind, then recomputes the ten
// control totals of that kind from all its analysis records of the year and
// writes them (and no other field) into the control record as it is now.
// `period` is `CTL:PERIOD`. The caller holds the UpdateLock and has the files
// open. A DataError (lost connection, disk) rolls back the open transaction
// and leaves the function; every invoice committed before stays posted.
KindRun postKind(Kind kind, const FinancialYear& year, int period, PostingFace& face,
                 const PostingOptions& options = {});

}  // namespace sa::update
