// The company: which one the process works in, the per-thread connections to
// it, transactions, exclusive use and run locks, on whichever store holds it.
#include <atomic>
#include <mutex>

#include "data/company.h"
#include "data/store.h"
#include "platform/core/threads.h"

namespace sa::data {
namespace detail {
namespace {

// The process-wide choice of company. The mutex guards name and options; generation and readOnly
// are atomic so they can be read without it. A raised generation marks the threads' existing
// connections as out of date.
struct Process {
    std::mutex mutex;
    std::string name;
    CompanyOptions options;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> readOnly{false};
};

Process& process() {
    static Process p;
    return p;
}

thread_local std::unique_ptr<Store> tlsConnection;

}  // namespace

// Reopens when the thread has no connection or openCompany() has raised the generation since.
// Transaction levels live in the Store, so those open on an outdated connection are not carried
// over to the new one.
Store& connection() {
    checkNotGuiThread("Store access");
    Process& p = process();
    if (tlsConnection && tlsConnection->generation() == p.generation.load())
        return *tlsConnection;
    std::string name;
    CompanyOptions options;
    std::uint64_t generation = 0;
    {
        // Name, options and generation are copied under one lock, so a concurrent openCompany()
        // cannot pair the old name with the new generation. Connecting happens after the lock is
        // released and does not hold up other threads.
        std::lock_guard lock(p.mutex);
        name = p.name;
        options = p.options;
        generation = p.generation.load();
    }
    // Dropped before connecting: if connect() throws, the thread has no connection and its next
    // call tries again.
    tlsConnection.reset();
    if (name.empty())
        throw CompanyError("No company is open");
    tlsConnection = backendFor(name).connect(name, options, generation);
    return *tlsConnection;
}

}  // namespace detail

using detail::connection;

namespace {

std::string readOnlyMessage() {
    return "The company " + companyPath() + " is read-only: nothing can be changed in it";
}

}  // namespace

void openCompany(const std::string& name, const CompanyOptions& options) {
    checkNotGuiThread("Opening a company");
    if (name.empty())
        throw CompanyError("No company file named");
    const detail::Backend& backend = detail::backendFor(name);
    const bool readOnly = backend.readOnly(name);
    // Runs before the process state changes, so if it throws, the former company stays current.
    backend.setUp(name, options);
    detail::Process& p = detail::process();
    {
        std::lock_guard lock(p.mutex);
        p.name = name;
        p.options = options;
        p.readOnly = readOnly;
        ++p.generation;
    }
    // Opened once to prove the calling thread can work in it, then closed:
    // a thread holds a connection (and its shared use) from its first use.
    detail::tlsConnection.reset();
    connection();
    detail::tlsConnection.reset();
}

bool companyReadOnly() {
    return detail::process().readOnly.load();
}

std::string companyPath() {
    detail::Process& p = detail::process();
    // The mutex is not recursive: neither this function nor readOnlyMessage(), which calls it, may
    // be used while p.mutex is held.
    std::lock_guard lock(p.mutex);
    return p.name.empty() ? std::string() : detail::backendFor(p.name).display(p.name);
}

bool onServer(const std::string& name) {
    return &detail::backendFor(name) == &detail::postgresBackend();
}

bool companyOnServer() {
    detail::Process& p = detail::process();
    std::lock_guard lock(p.mutex);
    return !p.name.empty() && onServer(p.name);
}

void closeThreadConnection() {
    detail::tlsConnection.reset();
}

Result startTransaction(std::chrono::milliseconds wait) {
    auto& c = connection();
    if (detail::process().readOnly)
        throw CompanyError(readOnlyMessage());
    if (c.depth == 0) {
        if (c.begin(wait) == Result::Locked)
            return Result::Locked;
        c.began();
    } else {
        // Savepoints are numbered by the depth before the start: the second level is savepoint 1,
        // the third savepoint 2. Commit and rollback at depth n therefore address n - 1.
        c.savepoint(c.depth);
    }
    // Raised only after the store has accepted the start, so a Locked result or an exception
    // leaves the count as it was.
    ++c.depth;
    return Result::Ok;
}

void commitTransaction() {
    auto& c = connection();
    if (c.depth == 0)
        throw DataError("Commit without a transaction");
    if (c.depth == 1) {
        try {
            c.commit();
        } catch (...) {
            // After a failed outermost commit no level counts as open, so a further
            // rollbackTransaction() would throw.
            c.depth = 0;
            c.touchAll();
            throw;
        }
    } else {
        c.release(c.depth - 1);
    }
    --c.depth;
}

void rollbackTransaction() {
    auto& c = connection();
    if (c.depth == 0)
        throw DataError("Rollback without a transaction");
    if (c.depth == 1)
        c.rollback();
    else
        c.rollbackTo(c.depth - 1);
    --c.depth;
    c.touchAll();
}

int transactionDepth() {
    // Looks at the thread's connection directly, so asking for the depth never opens one.
    return detail::tlsConnection ? detail::tlsConnection->depth : 0;
}

Transaction::Transaction(std::chrono::milliseconds wait)
    : started_(startTransaction(wait) == Result::Ok) {}

Transaction::~Transaction() {
    if (started_ && !done_) {
        try {
            rollbackTransaction();
        } catch (...) {  // a destructor must not throw; the connection reports later
        }
    }
}

void Transaction::commit() {
    if (!started_ || done_)
        return;
    // Set before the call, so that a commit that throws is not followed by a rollback from the
    // destructor.
    done_ = true;
    commitTransaction();
}

void Transaction::rollback() {
    if (!started_ || done_)
        return;
    done_ = true;
    rollbackTransaction();
}

ReadSnapshot::ReadSnapshot() {
    auto& c = connection();
    if (c.depth > 0)
        return;
    // Each store pins its snapshot at the start (a first read where it
    // would otherwise take it at the first statement).
    c.beginRead();
    c.began();
    // The snapshot counts as a level: a startTransaction() inside it makes a savepoint, and a
    // nested ReadSnapshot adds nothing.
    ++c.depth;
    owned_ = true;
}

ReadSnapshot::~ReadSnapshot() {
    if (!owned_ || transactionDepth() == 0)  // the connection was lost meanwhile
        return;
    try {
        rollbackTransaction();
    } catch (...) {  // a destructor must not throw
    }
}

ExclusiveUse::ExclusiveUse() {
    held_ = connection().takeExclusive();
}

ExclusiveUse::~ExclusiveUse() {
    // Does not go through connection(), which could open a new connection that never took the
    // exclusive use.
    if (held_ && detail::tlsConnection)
        detail::tlsConnection->dropExclusive();
}

RunLock::RunLock(const std::string& lock, Mode mode) {
    // Called for its checks: it throws when no company is open, so the name copied below is not
    // empty.
    connection();
    if (detail::process().readOnly)
        throw CompanyError(readOnlyMessage());
    std::string name;
    {
        detail::Process& p = detail::process();
        std::lock_guard guard(p.mutex);
        name = p.name;
    }
    held_ = detail::backendFor(name).runLock(name, lock, mode == Mode::Shared);
}

RunLock::~RunLock() = default;

std::int64_t countRecords(FileId file) {
    const FileDecl& d = decl(file);
    auto& c = connection();
    auto stmt = c.prepare("SELECT count(*) FROM " + detail::quoteId(d.table));
    detail::Step step = stmt->step();
    // A count without grouping yields one row even for an empty table, so any other step is a
    // failure.
    if (step != detail::Step::Row)
        c.fail("Cannot count the records of " + d.name);
    return stmt->intAt(0);
}

void rebuildKeys(FileId file) {
    connection().rebuildKeys(decl(file));
}

void packCompany() {
    auto& c = connection();
    // A ReadSnapshot that opened its own level counts here too, so packing is refused inside one.
    if (c.depth > 0)
        throw DataError("Cannot pack the company inside a transaction: " + c.where());
    c.pack();
    c.touchAll();
}

}  // namespace sa::data
