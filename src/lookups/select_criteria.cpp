/*
 * Asks which records a report prints and in what order, and leaves the answers in a record kept
 * per thread. The window opens with preset choices, OK or Cancel stores them, and the closing step
 * records a cancellation if neither was pressed. The caller reads the answers on the thread that
 * ran the window.
 */
#include "lookups/select_criteria.h"

namespace sa::lookups {

namespace ids = selection_ids;

// Threads do not see each other's values; a thread's values stay until its next run changes them.
SelectionValues& selectionValues() {
    thread_local SelectionValues values;
    return values;
}

SelectCriteria::SelectCriteria() : WindowProcedure("Win_SelectCriteria") {}

bool SelectCriteria::init() {
    if (!WindowProcedure::init())
        return false;
    window::WindowDesc desc("Select Report Parameters", "Win_SelectCriteria");
    desc.background = "Panel.jpg";
    desc.group("Print", "?Print");
    desc.last().tip = "Print records with Mtd, Ytd or All";
    desc.radio(ids::kColumns, "All records", "A");
    desc.radio(ids::kColumns, "Records With Sales this Month", "M");
    desc.radio(ids::kColumns, "Records With Sales this Year", "Y");
    desc.group("Order by", "?OrderBy");
    desc.last().tip = "Report sort order";
    desc.radio(ids::kOrder, "Alpha", "A");
    desc.radio(ids::kOrder, "Code or Number", "C");
    desc.exitButton("&Cancel", ids::kCancel);
    desc.last().icon = "CANCEL.ICO";
    desc.okButton("&OK", ids::kOk);
    desc.last().icon = "OK.ICO";
    desc.button("&Help", ids::kHelp);
    desc.last().icon = "HELP.ICO";
    window::Window& w = open(std::move(desc));
    // Earlier choices are not remembered.
    w.setValue(ids::kColumns, "A");
    w.setValue(ids::kOrder, "A");
    return true;
}

SelectCriteria::Flow SelectCriteria::takeEvent(const window::Event& event) {
    if (event.accepted(ids::kOk)) {
        store(false);
        return Flow::Close;
    }
    if (event.accepted(ids::kCancel)) {
        store(true);
        return Flow::Close;
    }
    return WindowProcedure::takeEvent(event);
}

// Reads the controls, so the window must still be open. Cancelling stores the choices too, so
// check cancelled before using them.
void SelectCriteria::store(bool cancelled) {
    SelectionValues& values = selectionValues();
    values.columns = window()->value(ids::kColumns);
    values.order = window()->value(ids::kOrder);
    values.cancelled = cancelled;
    stored_ = true;
}

// stored_ keeps an OK from being overwritten here. Without a window only the flag is set.
void SelectCriteria::kill() {
    // The close box or the host's close-down never starts a report.
    if (!stored_ && window())
        store(true);
    else if (!stored_)
        selectionValues().cancelled = true;
    WindowProcedure::kill();
}

void selectCriteria() {
    SelectCriteria().run();
}

}  // namespace sa::lookups
