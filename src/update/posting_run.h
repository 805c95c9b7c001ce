#pragma once
// The sales and purchases posting against the company's data files.
//
// Headers are read in posted-key order from the year start; each invoice's
// analysis changes and its posted mark are committed in the same
// transaction, several invoices to one, so an invoice is posted whole or not
// at all whatever happens to the process. A write that fails rolls back to
// that invoice's savepoint (see PostingOptions::batched): it stays unposted
// (the next run posts it once) and the run goes on. Every message is shown with no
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
    // before it for a missing customer or supplier. `detail` says where
    // ("invoice 10234, line 3, product OBS-00417"), apart from the text.
    virtual void message(std::string_view text, std::string_view caption, bool beep,
                         const std::string& detail = {}) = 0;
    // How many of the run's invoices are done, of how many.
    virtual void advanced(std::int64_t /*done*/, std::int64_t /*total*/) {}
};

struct PostingOptions {
    // Batched: the analysis changes of a batch of invoices are summed in
    // memory and written with their posted marks at its end, records in key
    // order, in one transaction; should anything fail, the batch is rolled
    // back and posted again one invoice at a time, each in a savepoint.
    // Not batched: every invoice is written in its savepoint at once.
    bool batched = true;
    // A batch (or, not batched, a transaction) ends after this many invoices,
    // this many analysis records or this long, whichever comes first, so
    // other programs wait a bounded time for the file and memory stays flat
    // however many invoices a year has. Large batches pay: a batch rewrites
    // every page its records fall on, and a year's records are spread over
    // the whole file, so the number of batches counts more than their size.
    // Batched, the records held are the batch's sums, one per record and
    // period: 150000 of them are some 12 MiB, and keep the whole process
    // under 64 MiB with the page cache.
    std::size_t invoicesPerCommit = 200000;
    std::size_t recordsHeld = 150000;
    std::chrono::milliseconds commitAfter{10000};
    // Batched: each batch written and committed on a thread of its own while
    // the next is read and summed, so two batches are held, each of half
    // recordsHeld at most. Unset: when the company is on a server, whose
    // work the reading then overlaps (on a file the second connection's
    // page cache costs more memory than the overlap saves time).
    std::optional<bool> writeBehind;
    // Called for each invoice once its changes are written (not batched) or
    // summed into the batch (batched); tests use it to fail or observe a
    // write. Returning false is a failed write: the invoice (or its batch,
    // which is then posted one by one) is rolled back.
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
