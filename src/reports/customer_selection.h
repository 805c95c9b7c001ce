#pragma once
// The choices of the selection window as the customer reports apply them:
// the window runs first, its cancelled flag ends the start-up last, and at
// "Proceed" the view takes the chosen order ("A": alpha code, anything
// else: customer number, after the report's own leading fields) and the
// chosen records ("M": CUS:MTDQTY > 0, "Y": CUS:YTDQTY > 0, anything else:
// all). Orders and filters are picked by value, never built from its text.
#include <initializer_list>

#include "data/view.h"
#include "lookups/select_criteria.h"
#include "reports/frame/report_frame.h"

namespace sa::reports {

class CustomerSelection {
  public:
    // WIN_SELECTCRITERIA on this thread; keeps what it left.
    void choose();
    bool cancelled() const { return values_.cancelled; }
    // `leading`: the primary's fields sorted on before the chosen order.
    void apply(data::ViewSpec& view, std::initializer_list<const char*> leading = {}) const;

  private:
    lookups::SelectionValues values_;
};

// A report whose run starts with the selection window and ends there when
// it was cancelled.
class SelectedCustomersReport : public ReportUnit {
  public:
    void beforeStart() override { selection_.choose(); }
    bool startRefused() const override { return selection_.cancelled(); }

  protected:
    const CustomerSelection& selection() const { return selection_; }

  private:
    CustomerSelection selection_;
};

}  // namespace sa::reports
