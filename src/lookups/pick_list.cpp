/*
 * Shows the records of a customer or supplier alias file in a window and leaves the chosen one in
 * that file's buffer. The party picks a set of names, from which the fields and keys are resolved.
 * A refill reads the rows by the current order and its locator, and keeps them in step with the
 * list so that a selected index finds its record. The one buffer brings in the caller's value,
 * serves the reading and carries out the choice, so the order of steps matters.
 */
#include "lookups/pick_list.h"

#include <algorithm>
#include <climits>

#include "lookups/sales_chart_link.h"
#include "platform/core/picture.h"
#include "platform/core/threads.h"

namespace sa::lookups {
namespace {

// The names of one party's alias file and its list window.
struct PartyNames {
    const char* file;
    // Field names are built from it: "CSA" with "NAME" gives "CSA:NAME".
    const char* prefix;
    const char* number;  // "CSA:CUSNO"
    const char* settings;
    const char* caption;
    const char* selectTip;
    const char* closeTip;
    bool help;
};

// The tables are function statics, so the returned reference and its strings stay valid while a
// PickList runs.
const PartyNames& names(Party party) {
    static const PartyNames customer{"CUSALIAS",         "CSA",       "CSA:CUSNO",
                                     "Select_Customers", "Customers", "Select Highlighted Customer",
                                     "Exit Customers",   true};
    static const PartyNames supplier{"SUPALIAS",         "SPA",       "SPA:SUPNO",
                                     "Select_Suppliers", "Suppliers", "Select Highlighted Supplier",
                                     "Exit Suppliers",   false};
    return party == Party::Customer ? customer : supplier;
}

// Resolved fields of one alias file.
struct AliasFields {
    data::FileId file;
    data::FieldId number, id, name, alpha, balance[4];
    data::KeyId byNumber, byAlpha;

    explicit AliasFields(const PartyNames& n) : file(data::file(n.file)) {
        std::string p = std::string(n.prefix) + ":";
        number = data::field(n.number);
        id = data::field(p + "ID");
        name = data::field(p + "NAME");
        alpha = data::field(p + "ALPHA");
        for (int i = 0; i < 4; ++i)
            balance[i] = data::field(p + "BALANCE_" + std::to_string(i + 1));
        // The file name's first letter decides the key: CUSALIAS gives "CSA:CUSNOID_KEY", SUPALIAS
        // gives "SPA:SUPNOID_KEY".
        byNumber = data::key(p + (n.file[0] == 'C' ? "CUSNOID_KEY" : "SUPNOID_KEY"));
        byAlpha = data::key(p + "ALPHA_KEY");
    }
};

// The first call resolves both parties, whichever is asked for, so both files must be known to the
// data layer by then. C++ runs each initialisation once, even with several threads calling.
const AliasFields& fields(Party party) {
    static const AliasFields customer(names(Party::Customer));
    static const AliasFields supplier(names(Party::Supplier));
    return party == Party::Customer ? customer : supplier;
}

// Copies the texts out of the buffer, so a row outlives the next read.
PickRow rowOf(const AliasFields& f, const data::Buffer& alias) {
    PickRow row;
    row.number = alias.number(f.number);
    row.alpha = std::string(alias.text(f.alpha));
    row.name = std::string(alias.text(f.name));
    row.id = std::string(alias.text(f.id));
    row.balance = alias.decimal(f.balance[0]);
    for (int i = 1; i < 4; ++i)
        row.balance += alias.decimal(f.balance[i]);
    return row;
}

// The cells follow the order of the headings given to the list in init. The id is not shown;
// choose needs it to fetch the record.
window::Row shownRow(const PickRow& row) {
    return {formatPicture(Decimal(row.number), "N06"), row.alpha, row.name,
            formatPicture(row.balance, "N-11.2")};
}

}  // namespace

PickList::PickList(Party party) : WindowProcedure(names(party).settings), party_(party) {}

// Primes the buffer with a starting value, positions on the matching key and reads on until a
// result other than Ok. The buffer's earlier content is lost, so callers must take what they need
// from it first.
std::vector<PickRow> PickList::rows(Party party, bool byAlpha, const std::string& locator) {
    const AliasFields& f = fields(party);
    data::Buffer& alias = data::buffer(f.file);
    alias.clear();
    if (byAlpha) {
        // Only the first five characters count, as in the "s5" entry: "ABCDEFG" starts from
        // "ABCDE".
        alias.setText(f.alpha, locator.size() > 5 ? locator.substr(0, 5) : locator);
        alias.position(f.byAlpha);
    } else {
        // The number locator narrows to the numbers at and above the one typed.
        auto typed = Picture::parse("N06").deformat(locator);
        // A locator that cannot be read as a number starts from 0. The clamp keeps the value
        // within 32 bits: 3000000000 would become 2147483647 instead of wrapping.
        Decimal from = typed ? *typed : Decimal{};
        alias.setNumber(f.number, std::clamp<std::int64_t>(from.toInt64(), INT32_MIN, INT32_MAX));
        alias.position(f.byNumber);
    }
    std::vector<PickRow> result;
    while (alias.next() == data::Result::Ok)
        result.push_back(rowOf(f, alias));
    return result;
}

bool PickList::init() {
    if (!WindowProcedure::init())
        return false;
    const PartyNames& n = names(party_);
    const AliasFields& f = fields(party_);
    files_.use(f.file);
    // Must be read before the refill below, which clears this buffer.
    std::int32_t wanted = data::buffer(f.file).number(f.number);

    window::WindowDesc desc(n.caption, n.settings);
    desc.background = "Panel.jpg";
    desc.font = "MS Sans Serif";
    desc.list(kPickList, {"No", "Alpha", "Name", "Balance"});
    desc.last().text = "Browsing Records";
    desc.okButton("&Select");
    desc.last().icon = "SELECT.ICO";
    desc.prompt("Search for:");
    desc.button("by Number", kByNumber);
    desc.entry(n.number, "N06");
    desc.button("by Alpha", kByAlpha);
    desc.entry(std::string(n.prefix) + ":ALPHA", "s5");
    desc.exitButton("&Close");
    desc.last().icon = "CANCEL.ICO";
    if (n.help) {
        desc.button("&Help");
        desc.last().icon = "HELP.ICO";
    }
    if (party_ == Party::Customer && chartAvailable()) {
        desc.button("C&hart", kPickChart);
        desc.last().icon = "pie-chart.ico";
        desc.last().tip = "Chart Highlighted Customer: this year against last year";
    }
    window::Window& w = open(std::move(desc));
    // Needs the open window, since it reads the locator from it and hands it the rows.
    refill();
    // The caller's value picks the nearest row at or above it.
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        // The rows are in number order, byAlpha_ being still false, so the first match is the
        // nearest: 120 among 100, 115 and 130 selects 130. When all numbers are lower, nothing is
        // selected here.
        if (shown_[i].number >= wanted) {
            w.select(kPickList, static_cast<int>(i));
            break;
        }
    }
    return true;
}

// Replaces shown_ and the window's rows together; choose and chartHighlighted rely on both having
// the same order. Only the current order's locator is read.
void PickList::refill() {
    window::Window* w = window();
    const PartyNames& n = names(party_);
    std::string locator =
        byAlpha_ ? w->value(std::string(n.prefix) + ":ALPHA") : w->value(n.number);
    shown_ = rows(party_, byAlpha_, locator);
    std::vector<window::Row> shown;
    shown.reserve(shown_.size());
    for (const auto& row : shown_)
        shown.push_back(shownRow(row));
    w->setRows(kPickList, std::move(shown));
}

// Fetches the highlighted record again, because filling the list has moved the buffer on. False
// means no row was highlighted or the fetch did not succeed.
bool PickList::choose() {
    window::Window* w = window();
    int row = w->selected(kPickList);
    if (row < 0 || row >= static_cast<int>(shown_.size()))
        return false;
    const AliasFields& f = fields(party_);
    data::Buffer& alias = data::buffer(f.file);
    alias.clear();
    // The number and the id are both set before the fetch by byNumber.
    alias.setNumber(f.number, shown_[static_cast<std::size_t>(row)].number);
    alias.setText(f.id, shown_[static_cast<std::size_t>(row)].id);
    return alias.tryFetch(f.byNumber) == data::Result::Ok;
}

void PickList::chartHighlighted() {
    int row = window()->selected(kPickList);
    if (row < 0 || row >= static_cast<int>(shown_.size())) {
        window::MessageBox::show("Highlight a customer to chart.", names(party_).caption,
                                 window::Icon::Information);
        return;
    }
    // Returns when the chart closes; the list and its rows are unchanged.
    openChart({ChartOf::Customer, shown_[static_cast<std::size_t>(row)].number, {}});
}

PickList::Flow PickList::takeEvent(const window::Event& event) {
    const PartyNames& n = names(party_);
    if (event.kind == window::EventKind::Accepted) {
        if (event.control == kPickChart) {
            chartHighlighted();
            return Flow::Continue;
        }
        if (event.control == "?Select") {
            // The list closes as completed only once the buffer holds the record; otherwise it
            // stays open for another choice.
            if (choose()) {
                setResponse(Response::RequestCompleted);
                return Flow::Close;
            }
            return Flow::Continue;
        }
        if (event.control == kByNumber || event.control == kByAlpha) {
            byAlpha_ = event.control == kByAlpha;
            refill();
            return Flow::Continue;
        }
        // Control ids are the entry names with "?" in front, such as "?CSA:CUSNO". An accepted
        // locator keeps the current order; the two buttons change it.
        if (event.control == std::string("?") + n.number ||
            event.control == std::string("?") + n.prefix + ":ALPHA") {
            refill();
            return Flow::Continue;
        }
    }
    return WindowProcedure::takeEvent(event);
}

void PickList::kill() {
    WindowProcedure::kill();
    files_.closeAll();
}

// Each call makes a new PickList, so order, locator and rows do not carry over.
Response selectCustomers() {
    return PickList(Party::Customer).run();
}

Response selectSuppliers() {
    return PickList(Party::Supplier).run();
}

}  // namespace sa::lookups
