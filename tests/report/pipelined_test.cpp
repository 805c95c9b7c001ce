// A generator on a thread of its own sees the pages the engine made, in
// order, and a failure or a cancel ends the output as on the engine's
// thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/sample.h"

namespace sa::report {
namespace {

using testing::runSample;
using testing::sampleLayout;

// Keeps each page's number and texts; fails on page `failAt` (0: never).
class Keeper : public Generator {
  public:
    explicit Keeper(int failAt = 0) : failAt_(failAt) {}
    void begin(const Layout&, const DocumentInfo&) override { began = true; }
    void page(const Page& page) override {
        // The throw comes before the push_back, so the page that fails is not among the kept ones.
        if (page.number == failAt_)
            throw ReportError("Cannot write page " + std::to_string(page.number));
        std::string seen = std::to_string(page.number) + ":";
        for (const PrintedBand& band : page.bands) {
            seen += band.element + "[";
            for (const PrintedItem& item : band.items)
                seen += item.text + "|";
            seen += "]";
        }
        pages.push_back(seen);
    }
    void finish() override { finished = true; }
    void abort() noexcept override { aborted = true; }

    // Plain fields with no lock: the tests read them only once runSample has returned or thrown.
    bool began = false, finished = false, aborted = false;
    std::vector<std::string> pages;

  private:
    int failAt_;
};

TEST(Pipelined, ThePagesComeInTheEnginesOrder) {
    const Layout layout = sampleLayout();
    Keeper direct;
    ASSERT_EQ(runSample(layout, direct).outcome, Outcome::Done);
    // With one page the comparison below would say nothing about order.
    ASSERT_GE(direct.pages.size(), 2u);
    auto owned = std::make_unique<Keeper>();
    Keeper& kept = *owned;
    auto out = pipelined(std::move(owned));
    EXPECT_EQ(runSample(layout, *out).outcome, Outcome::Done);
    EXPECT_EQ(kept.pages, direct.pages);
    EXPECT_TRUE(kept.finished);
    out.reset();
    EXPECT_FALSE(kept.aborted);
}

TEST(Pipelined, AFailureEndsTheRunUnfinished) {
    const Layout layout = sampleLayout();
    // Page 1 fails with nothing kept before it, page 2 after one good page; the sample is long
    // enough to reach both.
    for (int failAt : {1, 2}) {
        SCOPED_TRACE(failAt);
        auto owned = std::make_unique<Keeper>(failAt);
        // Bound before the move, which leaves `owned` null.
        Keeper& kept = *owned;
        auto out = pipelined(std::move(owned));
        try {
            runSample(layout, *out);
            // Not FAIL(), which would return at once: the checks below and the second round should
            // still run.
            ADD_FAILURE() << "the run did not fail";
        } catch (const ReportError& e) {
            // The generator's own message has to reach the caller unchanged.
            EXPECT_EQ(std::string(e.what()), "Cannot write page " + std::to_string(failAt));
        }
        EXPECT_FALSE(kept.finished);
        EXPECT_TRUE(kept.aborted);
        EXPECT_EQ(kept.pages.size(), static_cast<std::size_t>(failAt - 1));
    }
}

TEST(Pipelined, ACancelledRunIsAborted) {
    const Layout layout = sampleLayout();
    auto owned = std::make_unique<Keeper>();
    Keeper& kept = *owned;
    auto out = pipelined(std::move(owned));
    // Returns true at 0 pages and false from the first page on. A cancel comes back as an outcome,
    // not as a ReportError, so no try is needed here.
    Result r = runSample(layout, *out, {.progress = [](const Progress& p) { return p.pages < 1; }});
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_TRUE(kept.aborted);
    EXPECT_FALSE(kept.finished);
}

}  // namespace
}  // namespace sa::report
