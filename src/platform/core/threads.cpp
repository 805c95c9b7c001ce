/*
 * Runs procedures on joinable threads with a set stack size and counts them, so that a caller can
 * wait for all to end. startProcedureThread records a thread in the shared registry, threadMain
 * runs the body and counts it off, and waitForProcedureThreads waits for zero before joining.
 * Separately, a replaceable test rejects calls made on the GUI thread, and request and response
 * values are kept per thread.
 */
#include "platform/core/threads.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace sa {
namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = 0;
    long lastNumber = 0;
    std::vector<pthread_t> unjoined;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

struct Start {
    std::string name;
    std::function<void()> body;
};

void* threadMain(void* raw) {
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // An exception escaping a thread's start function would end the whole process, so it is
    // printed and the thread ends normally.
    try {
        start->body();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", start->name.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: ended by an unknown error\n", start->name.c_str());
    }
    auto& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        --reg.running;
    }
    reg.finished.notify_all();
    return nullptr;
}

}  // namespace

long startProcedureThread(std::string name, std::function<void()> body) {
    auto& reg = registry();
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 0;
    pthread_attr_setstacksize(&attr, kProcedureStackSize);
    // Held across creation, so a body that ends at once cannot lower running before it was counted
    // below.
    std::lock_guard lock(reg.mutex);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, threadMain, start.get());
    pthread_attr_destroy(&attr);
    // No thread took the Start, so the unique_ptr still frees it; 0 means failure, as real numbers
    // begin at 1.
    if (rc != 0)
        return 0;
    static_cast<void>(start.release());  // the new thread owns it
    ++reg.running;
    reg.unjoined.push_back(thread);
    return ++reg.lastNumber;
}

std::size_t runningProcedureThreads() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.running;
}

void waitForProcedureThreads() {
    auto& reg = registry();
    std::vector<pthread_t> joining;
    {
        std::unique_lock lock(reg.mutex);
        reg.finished.wait(lock, [&] { return reg.running == 0; });
        // Taking the list under the lock gives each handle to one waiter, since a thread may be
        // joined only once.
        joining.swap(reg.unjoined);
    }
    // running drops just before a thread returns; the join waits out that remainder and releases
    // its resources.
    for (pthread_t thread : joining)
        pthread_join(thread, nullptr);
}

namespace {

struct GuiThreadTest {
    std::mutex mutex;
    std::function<bool()> test;
};

GuiThreadTest& guiThreadTest() {
    static GuiThreadTest instance;
    return instance;
}

}  // namespace

void setGuiThreadTest(std::function<bool()> isGuiThread) {
    auto& guard = guiThreadTest();
    std::lock_guard lock(guard.mutex);
    guard.test = std::move(isGuiThread);
}

void checkNotGuiThread(const char* what) {
    // The test is copied so that it runs without the mutex held and may itself call
    // setGuiThreadTest. With no test set, the check passes.
    std::function<bool()> test;
    {
        auto& guard = guiThreadTest();
        std::lock_guard lock(guard.mutex);
        test = guard.test;
    }
    if (test && test())
        throw std::logic_error(std::string(what) + " on the desktop's GUI thread");
}

Request& globalRequest() {
    thread_local Request request = Request::None;
    return request;
}

Response& globalResponse() {
    thread_local Response response = Response::None;
    return response;
}

CloseDown& closeDown() {
    static CloseDown flags;
    return flags;
}

}  // namespace sa
