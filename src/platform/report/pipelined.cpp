// A file generator run on a thread of its own: the engine reads and lays
// out the next pages while the last ones are formatted and written. Pages
// pass by their bands, never copied: the engine gets back the bands of a
// page already written, with their storage, in place of those it hands on.
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/report/outputs.h"

namespace sa::report {
namespace {

// Pages waiting for the writer at most: memory stays that of a few pages.
constexpr std::size_t kWaiting = 2;

class PipelinedGenerator final : public Generator {
  public:
    explicit PipelinedGenerator(std::unique_ptr<Generator> inner) : inner_(std::move(inner)) {}
    ~PipelinedGenerator() override { abort(); }
    PipelinedGenerator(const PipelinedGenerator&) = delete;
    PipelinedGenerator& operator=(const PipelinedGenerator&) = delete;

    void begin(const Layout& layout, const DocumentInfo& info) override {
        inner_->begin(layout, info);
        writer_ = std::thread([this] { write(); });
    }

    void page(const Page& page) override {
        Page copy = page;
        takePage(copy);
    }

    void takePage(Page& page) override {
        std::vector<PrintedBand> bands;
        bands.swap(page.bands);
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return waiting_.size() < kWaiting || failure_; });
        if (failure_)
            std::rethrow_exception(failure_);
        Page next = page;
        next.bands = std::move(bands);
        waiting_.push_back(std::move(next));
        if (!written_.empty()) {
            page.bands = std::move(written_.back());
            written_.pop_back();
        }
        ready_.notify_one();
    }

    void finish() override {
        stopWriter(false);
        if (failure_)
            std::rethrow_exception(failure_);
        inner_->finish();
        closed_ = true;
    }

    void abort() noexcept override {
        if (closed_)
            return;
        closed_ = true;
        stopWriter(true);
        inner_->abort();
    }

  private:
    // The writer's loop: each page in turn, until told to stop and none waits.
    void write() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
            if (waiting_.empty())
                return;
            Page page = std::move(waiting_.front());
            waiting_.pop_front();
            if (!failure_) {
                lock.unlock();
                std::exception_ptr failed;
                try {
                    inner_->page(page);
                } catch (...) {
                    failed = std::current_exception();
                }
                lock.lock();
                if (failed)
                    failure_ = failed;
            }
            written_.push_back(std::move(page.bands));
            room_.notify_all();
        }
    }

    // Waits for the writer: after the pages waiting, or at once dropping them.
    void stopWriter(bool dropPages) noexcept {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (dropPages)
                waiting_.clear();
        }
        ready_.notify_one();
        if (writer_.joinable())
            writer_.join();
    }

    std::unique_ptr<Generator> inner_;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a page waits, or the writer is to stop
    std::condition_variable room_;   // a page was written
    std::deque<Page> waiting_;
    std::vector<std::vector<PrintedBand>> written_;  // bands to hand back
    std::exception_ptr failure_;                     // the writer's first
    bool stopping_ = false;
    bool closed_ = false;  // finished or aborted
};

}  // namespace

std::unique_ptr<Generator> pipelined(std::unique_ptr<Generator> inner) {
    return std::make_unique<PipelinedGenerator>(std::move(inner));
}

}  // namespace sa::report
