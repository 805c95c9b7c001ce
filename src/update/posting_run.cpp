#include "update/posting_run.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/company.h"
#include "data/field_sums.h"
#include "data/record.h"
#include "data/view.h"
#include "update/analysis_book.h"
#include "update/check.h"
#include "update/invoice_files.h"
#include "update/posting_sums.h"
#include "update/texts.h"

namespace sa::update {
namespace {

using data::Buffer;
using data::FieldId;
using data::KeyId;
using data::Result;

// Closes every transaction level the run opened when it leaves by an exception.
struct RollbackGuard {
    int depth = data::transactionDepth();
    ~RollbackGuard() {
        try {
            while (data::transactionDepth() > depth)
                data::rollbackTransaction();
        } catch (...) {  // the connection is gone; nothing is committed
        }
    }
};

enum class Flow { Go, Stop };

// A batch: what its invoices add, in key order, and its headers.
struct Batch {
    BatchSums sums;
    std::vector<PlannedHeader> headers;
    PostingTally tally;
    bool failed = false;                // a write of one of its invoices failed already
    std::vector<std::string> deferred;  // where each "Product NOT found" waiting is
    std::chrono::steady_clock::time_point started{};
    // Empty again, keeping its storage: batch after batch reuse it rather
    // than scatter the heap.
    void clear() {
        sums.clear();
        headers.clear();
        tally = {};
        failed = false;
        deferred.clear();
    }
};

// Writes one batch at a time on a thread of its own, with the thread's own
// connection, while the run reads and sums the next batch: on a server the
// writes are the server's work, and the run no longer waits idle for it.
class BatchWriter {
  public:
    struct Done {
        Batch batch;
        bool written = false;
    };
    using Write = std::function<bool(const Batch&)>;

    explicit BatchWriter(Write write) : write_(std::move(write)), thread_([this] { work(); }) {}
    // A batch submitted and not written yet is dropped: it stays unposted.
    ~BatchWriter() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // The writer must have been waited for since the last submit.
    void submit(Batch batch) {
        {
            std::lock_guard lock(mutex_);
            SA_UPDATE_CHECK(!todo_ && !busy_ && !done_,
                            "a batch submitted before the last one ended");
            todo_ = std::move(batch);
        }
        changed_.notify_all();
    }
    // The batch submitted last, once written or rolled back; none when none
    // is. An error of the writer's (a lost connection) is thrown here.
    std::optional<Done> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !todo_ && !busy_; });
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
        return std::exchange(done_, std::nullopt);
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return todo_ || quit_; });
            if (quit_)
                break;
            Done done{std::move(*todo_)};
            todo_.reset();
            busy_ = true;
            lock.unlock();
            std::exception_ptr error;
            try {
                done.written = write_(done.batch);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            busy_ = false;
            if (error)
                error_ = error;
            else
                done_ = std::move(done);
            changed_.notify_all();
        }
        lock.unlock();
        data::closeThreadConnection();
    }

    Write write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Batch> todo_;
    std::optional<Done> done_;
    std::exception_ptr error_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

class Poster {
  public:
    Poster(Kind kind, const FinancialYear& year, PostingFace& face, const PostingOptions& options)
        : kind_(kind),
          year_(year),
          face_(face),
          options_(options),
          s_(side(kind)),
          reader_(kind, year),
          book_([this](const AnalysisKey& key) { return fetch(key); }) {
        if (options.batched && options.writeBehind.value_or(data::companyOnServer()))
            writer_ = std::make_unique<BatchWriter>(
                [this](const Batch& batch) { return writeBatch(batch); });
    }

    KindRun run(int period);

  private:
    std::optional<AnalysisRecord> fetch(const AnalysisKey& key);
    // Reads the planned header again into `head` (not cleared: that would
    // drop the read position of the header loop); whether it is still to be
    // posted as planned.
    bool stillPostable(Buffer& head, const PlannedHeader& planned) const;
    // Begins the batch's transaction when none is open.
    void begin();
    // Commits the transaction; the caches start afresh.
    void commit();
    void stop(std::string_view text, bool beep, const std::string& detail = {});
    // The "Product NOT found" messages of a committed batch.
    void showDeferred();
    // Plans the header in `head` and posts it: into the batch, or alone in a
    // savepoint of its own when `alone` (a batch being posted again).
    Flow handle(Buffer& head, bool alone);
    void accumulate(const InvoicePlan& plan, Buffer& head);
    // Writes the batch and commits it, or hands it to the writer behind,
    // once the one before is written. When any write fails or a value would
    // not fit, the batch is rolled back and its invoices are posted again
    // one by one, each in its savepoint, so that exactly the failing one
    // stays unposted (or the run stops at it).
    Flow finishBatch();
    // Waits for the batch written behind: its messages, or its invoices
    // posted again one by one.
    Flow settle();
    // Every batch written, as a message or the run's end needs.
    Flow writeAll();
    Flow postAgain(const Batch& batch);
    // The batch being summed posted again, then emptied.
    Flow postAgainAndClear();
    // Writes the batch's sums and posted marks in the open transaction;
    // false when a header changed or a value would not fit. Touches no
    // state of the run: the writer behind calls it on its own thread.
    bool flushBatch(const Batch& batch) const;
    // The writer's transaction of one batch.
    bool writeBatch(const Batch& batch) const;
    // Writes one invoice's changes and posted mark; the message of the
    // first write that failed, or empty.
    std::string_view write(const InvoicePlan& plan, Buffer& head);
    void forget();
    void controlTotals(int period);

    Kind kind_;
    const FinancialYear& year_;
    PostingFace& face_;
    const PostingOptions& options_;
    const Side& s_;
    InvoiceReader reader_;
    AnalysisBook book_;
    std::unordered_map<AnalysisKey, std::int64_t, AnalysisKeyHash> rows_;
    bool open_ = false;
    std::size_t sinceCommit_ = 0;
    std::chrono::steady_clock::time_point opened_{};
    Batch batch_;
    Batch spare_;                        // the storage of the batch the writer gave back
    std::vector<std::string> deferred_;  // "Product NOT found" waiting for their commit
    KindRun result_;
    // Set when the batches are written behind the reading, which then sees
    // the company as it was when the batch began to be read.
    std::unique_ptr<BatchWriter> writer_;
    std::optional<data::ReadSnapshot> reading_;
};

std::optional<AnalysisRecord> Poster::fetch(const AnalysisKey& key) {
    Buffer& buffer = data::buffer(ans().byKey.file);
    buffer.clear();
    setKey(buffer, key);
    Result r = buffer.tryFetch(ans().byKey);
    if (r == Result::NotFound)
        return std::nullopt;
    if (r != Result::Ok)
        throw data::DataError(buffer.lastError());
    rows_[key] = buffer.rowId();
    return readRecord(buffer);
}

bool Poster::stillPostable(Buffer& head, const PlannedHeader& planned) const {
    head.setNumber(s_.INHNO, planned.INHNO);
    return head.tryFetch(s_.headByNumber) == Result::Ok &&
           update::stillPostable(planned, reader_.header(head), head.byteValue(s_.READY),
                                 head.byteValue(s_.POSTED));
}

void Poster::begin() {
    if (open_)
        return;
    if (data::startTransaction() != Result::Ok)
        throw data::DataError("The company file stayed locked by another program: " +
                              data::companyPath());
    open_ = true;
    sinceCommit_ = 0;
    opened_ = std::chrono::steady_clock::now();
}

void Poster::commit() {
    if (!open_)
        return;
    data::commitTransaction();
    open_ = false;
    reader_.forget();
    if (book_.size() > options_.recordsHeld)
        forget();
}

void Poster::forget() {
    book_.forget();
    rows_.clear();
}

void Poster::stop(std::string_view text, bool beep, const std::string& detail) {
    commit();
    showDeferred();
    result_.end = RunEnd::Stopped;
    face_.message(text, text::kPostErrorCaption, beep, detail);
}

void Poster::showDeferred() {
    SA_UPDATE_CHECK(!open_, "a message while the batch holds the file");
    for (const std::string& detail : deferred_)
        face_.message(text::kProductNotFound, text::kPostErrorCaption, false, detail);
    deferred_.clear();
}

std::string_view Poster::write(const InvoicePlan& plan, Buffer& head) {
    // The plan's keys are the records it changed (one delta per key). The
    // book's own change list is not used: it walks every record held.
    Buffer& analysis = data::buffer(ans().byKey.file);
    for (const AnalysisDelta& delta : plan.deltas) {
        const AnalysisRecord* record = book_.find(delta.key);
        SA_UPDATE_CHECK(record != nullptr, "a planned record the book does not hold");
        writeRecord(analysis, *record);
        auto row = rows_.find(delta.key);
        if (row == rows_.end()) {
            if (analysis.insert() != Result::Ok)
                return text::kInsertAnalysisFailed;
            rows_.emplace(delta.key, analysis.rowId());
        } else {
            analysis.setCurrent(row->second);
            if (analysis.update() != Result::Ok)
                return text::kUpdateAnalysisFailed;
        }
    }
    head.setByte(s_.POSTED, 1);
    if (head.updateField(s_.POSTED) != Result::Ok)
        return text::kFlagUpdateFailed;
    if (options_.afterInvoice && !options_.afterInvoice(plan))
        return text::kFlagUpdateFailed;
    return {};
}

void Poster::accumulate(const InvoicePlan& plan, Buffer& head) {
    if (batch_.headers.empty())
        batch_.started = std::chrono::steady_clock::now();
    batch_.sums.add(plan);
    batch_.headers.push_back(reader_.header(head));
    batch_.tally.count(plan);
    if (options_.afterInvoice && !options_.afterInvoice(plan))
        batch_.failed = true;
}

bool Poster::flushBatch(const Batch& batch) const {
    // Records in key order: storage meets them as its index holds them.
    static const std::int64_t most =
        static_cast<std::int64_t>(kMoney.maxValue().rounded(kMoney.places).mantissa());
    Buffer& analysis = data::buffer(ans().byKey.file);
    analysis.clear();
    bool written = true;
    // Only the buckets of the record's periods are sent and added into:
    // those from its first period to its last, so that a few kept
    // statements serve every record (a batch's periods are near each other).
    std::vector<FieldId> adding;
    batch.sums.forEachRecord([&](const AnalysisKey& key,
                                 std::span<const BatchSums::Period> periods) {
        std::int64_t reach = 0;
        for (const BatchSums::Period& p : periods)
            reach = std::max(reach, p.sums->reach);
        // Too large after one of the batch's invoices, or perhaps so: posted
        // again one by one, which stops exactly at that invoice.
        if (reach > most)
            return written = false;
        setKey(analysis, key);
        adding.clear();
        for (int period = periods.front().period; period <= periods.back().period; ++period)
            for (Measure m : kMeasures) {
                const FieldId bucket = ans().bucket(m, period);
                analysis.setDecimal(bucket, Decimal::fromParts(0, kMoney.places));
                adding.push_back(bucket);
            }
        for (const BatchSums::Period& p : periods)
            for (Measure m : kMeasures)
                analysis.setDecimal(
                    ans().bucket(m, p.period),
                    Decimal::fromParts(p.sums->sum[static_cast<std::size_t>(m)], kMoney.places));
        return written =
                   analysis.mergeLater(ans().byKey, most - reach, adding) == Buffer::Merge::Written;
    });
    if (!written || analysis.mergesSent() != Buffer::Merge::Written)
        return false;
    Buffer& head = data::buffer(s_.headByNumber.file);
    for (const PlannedHeader& invoice : batch.headers) {
        if (!stillPostable(head, invoice))
            return false;
        head.setByte(s_.POSTED, 1);
        if (head.updateField(s_.POSTED) != Result::Ok)
            return false;
    }
    return true;
}

bool Poster::writeBatch(const Batch& batch) const {
    RollbackGuard guard;
    if (data::startTransaction() != Result::Ok)
        throw data::DataError("The company file stayed locked by another program: " +
                              data::companyPath());
    if (!flushBatch(batch)) {
        data::rollbackTransaction();
        return false;
    }
    data::commitTransaction();
    return true;
}

Flow Poster::finishBatch() {
    if (writer_) {
        // The writer waits for the file's write lock.
        SA_UPDATE_CHECK(!open_, "a batch handed to the writer while the run holds the file");
        reading_.reset();
        if (settle() == Flow::Stop)
            return Flow::Stop;
        if (batch_.headers.empty())
            return Flow::Go;
        // Other programs may change products and customers between batches.
        reader_.forget();
        if (batch_.failed)
            return postAgainAndClear();
        batch_.deferred = std::exchange(deferred_, {});  // they wait for its commit
        writer_->submit(std::exchange(batch_, std::move(spare_)));
        batch_.clear();
        return Flow::Go;
    }
    if (batch_.headers.empty()) {
        commit();
        showDeferred();
        return Flow::Go;
    }
    if (!batch_.failed && flushBatch(batch_)) {
        commit();
        result_.tally.add(batch_.tally);
        batch_.clear();
        showDeferred();
        return Flow::Go;
    }
    SA_UPDATE_CHECK(open_ && data::transactionDepth() == 1, "a batch outside its transaction");
    data::rollbackTransaction();
    open_ = false;
    return postAgainAndClear();
}

Flow Poster::postAgainAndClear() {
    const Flow flow = postAgain(batch_);
    batch_.clear();
    return flow;
}

Flow Poster::settle() {
    if (!writer_)
        return Flow::Go;
    std::optional<BatchWriter::Done> done = writer_->wait();
    if (!done)
        return Flow::Go;
    // The messages of the batch being summed wait for its own commit.
    std::vector<std::string> next = std::exchange(deferred_, std::move(done->batch.deferred));
    if (done->written) {
        result_.tally.add(done->batch.tally);
        showDeferred();
    } else if (postAgain(done->batch) == Flow::Stop) {
        return Flow::Stop;
    }
    deferred_ = std::move(next);
    spare_ = std::move(done->batch);
    return Flow::Go;
}

Flow Poster::writeAll() {
    if (finishBatch() == Flow::Stop)
        return Flow::Stop;
    return settle();
}

Flow Poster::postAgain(const Batch& batch) {
    forget();
    Buffer& head = data::buffer(s_.headByNumber.file);
    for (const PlannedHeader& invoice : batch.headers) {
        begin();
        if (!stillPostable(head, invoice))
            continue;
        if (handle(head, true) == Flow::Stop)
            return Flow::Stop;
    }
    commit();
    forget();
    showDeferred();
    return Flow::Go;
}

Flow Poster::handle(Buffer& head, bool alone) {
    const PlannedHeader read = reader_.header(head);
    if (!alone)
        face_.progress(kind_ == Kind::Sales ? text::processingInhead(read.DOCNO)
                                            : text::processingSupphead(read.DOCNO));
    InvoicePlan plan = reader_.plan(read);
    if (plan.status != PlanStatus::Post) {
        // Posted again one by one, the run stops inside that batch: a batch
        // summed after it is not written.
        if (!alone && writeAll() == Flow::Stop)
            return Flow::Stop;
        const bool party = plan.status == PlanStatus::PartyNotFound;
        stop(party ? std::string(partyNotFoundMessage(kind_)) : plan.overflow->message(), party,
             party ? partyNotFoundDetail(plan) : std::string());
        return Flow::Stop;
    }
    // A batch posted again one by one has its messages counted already.
    // Batched, they wait for the batch's commit: a box waits for the user,
    // and the batch must not hold the file meanwhile, nor end at each one.
    bool shown = false;
    for (const SkippedLine& line : plan.skipped) {
        if (alone || line.reason != LineSkip::ProductNotFound)
            continue;
        if (options_.batched) {
            deferred_.push_back(skippedLineDetail(plan, line));
            continue;
        }
        if (!shown && finishBatch() == Flow::Stop)
            return Flow::Stop;
        shown = true;
        face_.message(text::kProductNotFound, text::kPostErrorCaption, false,
                      skippedLineDetail(plan, line));
    }
    if (shown) {
        // The header may have changed while the boxes were open.
        begin();
        if (!stillPostable(head, read))
            return Flow::Go;
    }
    if (options_.batched && !alone) {
        accumulate(plan, head);
        // Written behind, the batch holds no transaction while it is summed.
        const auto since = writer_ ? batch_.started : opened_;
        if (batch_.headers.size() >= options_.invoicesPerCommit ||
            batch_.sums.size() >= (writer_ ? options_.recordsHeld / 2 : options_.recordsHeld) ||
            std::chrono::steady_clock::now() - since >= options_.commitAfter)
            return finishBatch();
        return Flow::Go;
    }

    if (std::optional<AnalysisOverflow> overflow = book_.apply(plan)) {
        stop(overflow->message(), false);
        return Flow::Stop;
    }
    SA_UPDATE_CHECK(data::startTransaction() == Result::Ok, "a savepoint cannot wait");
    std::string_view failed = write(plan, head);
    if (!failed.empty()) {
        data::rollbackTransaction();
        forget();
        ++result_.writesFailed;
        commit();
        face_.message(failed, {}, false);
        return Flow::Go;
    }
    data::commitTransaction();
    result_.tally.count(plan);
    if (!alone && (++sinceCommit_ >= options_.invoicesPerCommit ||
                   std::chrono::steady_clock::now() - opened_ >= options_.commitAfter))
        commit();
    return Flow::Go;
}

KindRun Poster::run(int period) {
    RollbackGuard guard;
    // The ready, unposted headers of the year: what the run has before it.
    data::ViewSpec todo;
    todo.primary = s_.byPosted.file;
    todo.filter = {data::equals(s_.READY, std::int64_t{1}),
                   data::equals(s_.POSTED, std::int64_t{0}),
                   data::atLeast(s_.DATE, std::int64_t{year_.yearStart()}),
                   data::atMost(s_.DATE, std::int64_t{year_.yearEnd()})};
    const std::int64_t total = data::View(std::move(todo)).count();
    std::int64_t done = 0;
    Buffer& head = reader_.headersFromYearStart(0);
    for (;;) {
        if (!writer_)
            begin();
        else if (!reading_)
            reading_.emplace();
        if (head.next() != Result::Ok)
            break;
        HeaderStep step = headerStep(year_, head.byteValue(s_.READY), head.byteValue(s_.POSTED),
                                     head.date(s_.DATE));
        if (step == HeaderStep::End)
            break;
        if (step == HeaderStep::PassOver)
            continue;
        if (handle(head, false) == Flow::Stop)
            return result_;
        face_.advanced(++done, total);
    }
    if (writeAll() == Flow::Stop)
        return result_;
    commit();
    controlTotals(period);
    return result_;
}

void Poster::controlTotals(int period) {
    ControlTotalsAccumulator sums(kind_, year_.eoy(), period);
    Buffer& analysis = data::buffer(ans().byKey.file);
    analysis.clear();
    analysis.setText(ans().EOY, year_.eoy());
    analysis.setText(ans().TYPE, analysisType(kind_));
    const std::string shown = text::processingAnalysis(year_.eoy());
    face_.progress(shown);
    // Per measure the year's twelve buckets and the period's one.
    std::vector<std::vector<FieldId>> groups;
    for (Measure m : kMeasures) {
        std::vector<FieldId>& year = groups.emplace_back();
        for (int p = 1; p <= kPeriods; ++p)
            year.push_back(ans().bucket(m, p));
        std::vector<FieldId>& month = groups.emplace_back();
        if (period >= 1 && period <= kPeriods)
            month.push_back(ans().bucket(m, period));
    }
    const FieldId where[] = {ans().EOY, ans().TYPE};
    const std::string_view type = analysisType(kind_);
    // Summed over the year's records of the kind by the store: the same
    // exact totals as adding the records one by one.
    if (std::optional<std::vector<Decimal>> summed =
            data::fieldGroupSums(analysis, where, groups)) {
        MeasureValues year, month;
        std::size_t i = 0;
        for (Measure m : kMeasures) {
            year[m] = (*summed)[i++];
            month[m] = (*summed)[i++];
        }
        sums.addSums(year, month);
    } else {
        analysis.position(ans().byKey);
        AnalysisRecord record;
        while (analysis.next() == Result::Ok) {
            // The key decides before the sixty buckets are read.
            if (analysis.text(ans().EOY) != year_.eoy() || analysis.text(ans().TYPE) != type)
                break;
            readInto(analysis, record);
            face_.progress(shown);
            sums.add(record);
        }
    }
    ControlTotalsResult totals = sums.finish();
    if (!totals.totals) {
        face_.message(totals.overflow->message(), text::kControlTotalTooLargeCaption, false);
        return;
    }
    result_.totals = totals.totals;

    // The control record as it is now; only the ten fields of this kind change.
    static const data::FileId CONTROL = data::file("CONTROL");
    bool written = false;
    {
        data::Transaction transaction;
        if (!transaction.started())
            throw data::DataError("The company file stayed locked by another program: " +
                                  data::companyPath());
        Buffer& control = data::buffer(CONTROL);
        control.clear();
        if (control.next() == Result::Ok) {
            for (const ControlField& f : controlFields(*totals.totals))
                control.setDecimal(control.fieldId(f.name), f.value);
            written = control.update() == Result::Ok;
        }
        if (written)
            transaction.commit();
    }
    result_.controlWritten = written;
    if (!written)
        face_.message(text::kPutControlError, {}, false);
}

}  // namespace

KindRun postKind(Kind kind, const FinancialYear& year, int period, PostingFace& face,
                 const PostingOptions& options) {
    Poster poster(kind, year, face, options);
    return poster.run(period);
}

}  // namespace sa::update
