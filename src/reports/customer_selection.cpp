/*
 * Runs the selection window, keeps its values and later turns them into a view's sort order and
 * quantity filter; choose() has to come before apply(), which reads only the kept values.
 */
#include "reports/customer_selection.h"

#include <string>

namespace sa::reports {
namespace {

std::string withoutTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

}  // namespace

void CustomerSelection::choose() {
    lookups::selectCriteria();
    values_ = lookups::selectionValues();
}

void CustomerSelection::apply(data::ViewSpec& view,
                              std::initializer_list<const char*> leading) const {
    // The sort order is replaced, while the filter is added to, so conditions already on the view
    // stay.
    view.sortBy.clear();
    for (const char* field : leading)
        view.sortBy.push_back(data::field(field));
    bool alpha = withoutTrailingBlanks(values_.order) == "A";
    view.sortBy.push_back(data::field(alpha ? "CUS:ALPHA" : "CUS:CUSNO"));

    std::string columns = withoutTrailingBlanks(values_.columns);
    if (columns == "M")
        view.filter.push_back(data::greaterThan(data::field("CUS:MTDQTY"), std::int64_t{0}));
    else if (columns == "Y")
        view.filter.push_back(data::greaterThan(data::field("CUS:YTDQTY"), std::int64_t{0}));
}

}  // namespace sa::reports
