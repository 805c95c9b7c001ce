#pragma once
// The customer and supplier pick lists (SELECT_CUSTOMERS, SELECT_SUPPLIERS):
// number, alpha code, name and balance of every record of the alias file,
// in number order ("by Number", a filter locator) or alpha order ("by
// Alpha", an incremental locator).
//
// Calling contract: the caller puts its value into the alias number
// (CSA:CUSNO / SPA:SUPNO), sets globalRequest() to SelectRecord and calls
// run() on its own thread; a report's criteria window stays under the list,
// which is modal over it. globalResponse() is then RequestCompleted when the
// user chose a row with "&Select" (the alias buffer holds that record), and
// RequestCancelled when the list was left otherwise (the alias buffer is
// not a choice then).
#include <cstdint>
#include <string>
#include <vector>

#include "data/record.h"
#include "platform/core/decimal.h"
#include "platform/window/window.h"

namespace sa::lookups {

enum class Party { Customer, Supplier };

// One row as the list shows it.
struct PickRow {
    std::int32_t number = 0;
    std::string alpha;
    std::string name;
    Decimal balance;  // the sum of the four balance parts
    std::string id;
};

// Control ids of the list window, for scripts.
inline constexpr const char* kPickList = "?List";
inline constexpr const char* kByNumber = "?byNumber";
inline constexpr const char* kByAlpha = "?byAlpha";
// Beside the customer list's buttons, when the sales chart is there: the
// highlighted customer's chart, over the list.
inline constexpr const char* kPickChart = "?PickChart";

class PickList : public window::WindowProcedure {
  public:
    explicit PickList(Party party);

    // The rows of the alias file in the order chosen: number order from the
    // number locator's value on (a blank locator: from the first), or alpha
    // order from the first code at or after the alpha locator's text.
    static std::vector<PickRow> rows(Party party, bool byAlpha, const std::string& locator);

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;
    void kill() override;

  private:
    void refill();
    bool choose();
    void chartHighlighted();

    Party party_;
    data::FileUse files_;
    bool byAlpha_ = false;
    std::vector<PickRow> shown_;
};

// SELECT_CUSTOMERS and SELECT_SUPPLIERS on the calling thread.
Response selectCustomers();
Response selectSuppliers();

}  // namespace sa::lookups
