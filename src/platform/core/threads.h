#pragma once
// Procedure threads and the suite-wide per-thread and close-down values.
//
// A procedure runs on the thread that calls it. Task panels start each task
// on a new thread through startProcedureThread; the host waits for them all
// before it shuts the module down.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace sa {

// The suite asks for 25000-byte stacks, which a C++ procedure on Linux
// overflows at once (one report window's locals and a SQLite statement
// exceed it). Every procedure thread gets 8 MiB, the main thread's default.
inline constexpr std::size_t kProcedureStackSize = std::size_t{8} << 20;

// Starts `body` on a new joinable thread with kProcedureStackSize and
// registers it until it returns. Returns the thread's number (1, 2, ...);
// 0 when the system refuses a new thread (the task is then not run).
// An exception leaving `body` is written to stderr and ends only that thread.
long startProcedureThread(std::string name, std::function<void()> body);

// The number of registered procedure threads still running.
std::size_t runningProcedureThreads();

// Waits until every procedure thread started so far has returned. Called by
// the host after signalling close-down; must not be called on a procedure
// thread (it would wait for itself).
void waitForProcedureThreads();

// The desktop's GUI thread must stay free of procedures and store access, or
// every window would freeze while they run. The face says which thread that
// is; checkNotGuiThread throws std::logic_error naming `what` there.
void setGuiThreadTest(std::function<bool()> isGuiThread);
void checkNotGuiThread(const char* what);

// The request a caller leaves for a procedure and the response it reads
// back (GLOBALREQUEST, GLOBALRESPONSE). One pair per thread.
enum class Request : int { None = 0, SelectRecord = 1 };
enum class Response : int { None = 0, RequestCompleted = 1, RequestCancelled = 2 };

Request& globalRequest();
Response& globalResponse();

// The host's application close-down and the suite's two flags: a window
// that cannot close now sets MustClose and carries on.
struct CloseDown {
    std::atomic<bool> requested{false};     // the host asked every window to close
    std::atomic<bool> cantCloseNow{false};  // WE::CantCloseNow
    std::atomic<bool> mustClose{false};     // WE::MustClose
};
CloseDown& closeDown();

}  // namespace sa
