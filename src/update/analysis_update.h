#pragma once
// WIN_ANALYSISUPDATE: the window "Sales Update Processing". Its start-up
// checks the control record, makes the analysis period of the year when it
// is missing and sets the start-month flags; "OK" runs the sales update and
// then the purchases update, each behind its Yes/No question; "E&xit" leaves.
//
// One run at a time: the UpdateLock is taken on Yes to the sales question
// and held to the end of the run or to No on the purchases question; a
// second run is told text::kAlreadyRunning and posts nothing. The control
// record is read afresh once the lock is held. The working values (year,
// totals) belong to the run.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/record.h"
#include "platform/window/window.h"
#include "update/posting_run.h"
#include "update/update_lock.h"

namespace sa::update {

class AnalysisUpdate : public window::WindowProcedure {
  public:
    explicit AnalysisUpdate(PostingOptions options = {});

    // After run(): the start-month flags and analysis year text of start-up,
    // and what the last sales and purchases updates of the call did (none
    // when they did not run).
    const std::array<std::uint8_t, kPeriods>& startMonthFlags() const { return flags_; }
    const std::string& analysisYear() const { return analysisYear_; }
    const std::optional<KindRun>& sales() const { return sales_; }
    const std::optional<KindRun>& purchases() const { return purchases_; }
    // True when the update could not run: the control record is missing or
    // its year is not valid, or another run holds the company.
    bool couldNotRun() const { return couldNotRun_; }
    // True when the missing analysis period could not be added.
    bool periodAddFailed() const { return periodAddFailed_; }

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;
    void kill() override;

  private:
    // "OK": Continue when the window waits again, Close when the run ended.
    Flow runUpdate();
    std::optional<KindRun> postInProgressWindow(Kind kind, const FinancialYear& year, int period);

    PostingOptions options_;
    data::FileUse files_;
    std::array<std::uint8_t, kPeriods> flags_{};
    std::string analysisYear_;
    std::unique_ptr<UpdateLock> lock_;
    std::optional<KindRun> sales_, purchases_;
    bool couldNotRun_ = false;
    bool periodAddFailed_ = false;
};

}  // namespace sa::update
