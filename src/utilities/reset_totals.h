#pragma once
// WIN_RESETTOTALS, "Reset ALL Totals": a testing utility that rewrites every
// sales invoice header with the kind "C" and writes every supplier invoice
// header back, all inside one transaction. No quantity or amount of any file
// changes.
//
// The rewrite stands or falls whole: a header that cannot be written, a read
// that fails or a commit that fails rolls everything back and says
// "Reset failed: nothing was changed." (Stop icon, so the batch face fails).
// When another user holds the company's write lock longer than kLockWait the
// run does not start: "Logout Error" and "Post Error" say so and nothing is
// written. In every case the window closes when the run ends.
//
// Runs on the calling thread and returns when its window closes.
#include <chrono>

#include "data/record.h"
#include "platform/window/window.h"

namespace sa::utilities {

// How long the run waits for other users' locks before it gives up.
inline constexpr std::chrono::milliseconds kResetLockWait{2000};

class ResetTotals : public window::WindowProcedure {
  public:
    enum class Outcome {
        NotRun,  // the window closed without "OK"
        Done,    // every header rewritten and committed
        Locked,  // the transaction could not start; nothing written
        Failed,  // a write, read or the commit failed; everything rolled back
    };

    ResetTotals();
    Outcome outcome() const { return outcome_; }

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;
    void kill() override;

  private:
    void process();

    data::FileUse windowFiles_;
    Outcome outcome_ = Outcome::NotRun;
};

// The body of WIN_RESETTOTALS: runs the window; leaves its result in
// GLOBALRESPONSE (RequestCompleted only when the rewrite was committed) and
// returns how it ended.
ResetTotals::Outcome runResetTotals();

}  // namespace sa::utilities
