/*
 * Keeps a mutex-guarded record of the inventory start and end calls, and runs a read-only product
 * list window. The list is read once, when the window opens, and is not refreshed while it stays
 * up. Its chart button passes the highlighted row's code to the sales chart link.
 */
#include "windows/in_standins.h"

#include <mutex>

#include "data/record.h"
#include "lookups/sales_chart_link.h"
#include "platform/window/window.h"

namespace sa::windows {
namespace {

// Guards gState; the three functions below take it for their whole body.
std::mutex gMutex;
InventoryState gState;

}  // namespace

void inventoryInit(ErrorClass* errors, IniClass* settings) {
    std::lock_guard lock(gMutex);
    ++gState.inits;
    // Only the pointers are kept, not owned and not used here; a second start replaces them while
    // the count goes on rising.
    gState.errors = errors;
    gState.settings = settings;
}

void inventoryKill() {
    std::lock_guard lock(gMutex);
    // The pointers stay as they were, so the state can still be checked after the end.
    ++gState.kills;
}

InventoryState inventoryState() {
    std::lock_guard lock(gMutex);
    // The copy is made under the lock, so its counts and pointers belong to one moment.
    return gState;
}

namespace {

class ProductBrowse : public window::WindowProcedure {
  public:
    ProductBrowse() : WindowProcedure("BrowseProducts") {}

  protected:
    bool init() override {
        if (!WindowProcedure::init())
            return false;
        const data::FileId product = data::file("PRODUCT");
        files_.use(product);
        window::WindowDesc desc("Products", "BrowseProducts");
        desc.icon = "Sponsor.ico";
        desc.font = "MS Sans Serif";
        desc.list(kProductList, {"Code", "Description", "Group"});
        if (lookups::chartAvailable()) {
            desc.button("C&hart", kProductChart);
            desc.last().icon = "pie-chart.ico";
            desc.last().tip = "Chart Highlighted Product: this year against last year";
        }
        desc.exitButton("&Close");
        desc.last().icon = "CANCEL.ICO";
        window::Window& w = open(std::move(desc));
        const data::FieldId code = data::field("PRO:PROCODE");
        const data::FieldId description = data::field("PRO:DESC");
        const data::FieldId group = data::field("PRO:PGRCODE");
        data::Buffer& buffer = data::buffer(product);
        buffer.clear();
        buffer.position(data::key("PRO:PROCODE_KEY"));
        std::vector<window::Row> rows;
        // Each row owns copies of its text because the one buffer is refilled by the next read.
        // The code must stay the first column: chartHighlighted() takes it from there.
        while (buffer.next() == data::Result::Ok) {
            rows.push_back({std::string(buffer.text(code)), std::string(buffer.text(description)),
                            std::string(buffer.text(group))});
        }
        w.setRows(kProductList, std::move(rows));
        return true;
    }

    Flow takeEvent(const window::Event& event) override {
        if (event.accepted(kProductChart)) {
            chartHighlighted();
            return Flow::Continue;
        }
        return WindowProcedure::takeEvent(event);
    }

    void kill() override {
        WindowProcedure::kill();
        files_.closeAll();
    }

  private:
    void chartHighlighted() {
        window::Window& w = *window();
        const auto& rows = w.rows(kProductList);
        int row = w.selected(kProductList);
        // Covers both no highlight and an empty list: with three rows only 0 to 2 pass. The size
        // is cast to int so that a negative row compares correctly.
        if (row < 0 || row >= static_cast<int>(rows.size())) {
            window::MessageBox::show("Highlight a product to chart.", "Products",
                                     window::Icon::Information);
            return;
        }
        // The 0 fills the customer number, which a product subject does not use.
        lookups::openChart({lookups::ChartOf::Product, 0, rows[static_cast<std::size_t>(row)][0]});
    }

    data::FileUse files_;
};

}  // namespace

Response browseProducts() {
    return ProductBrowse().run();
}

}  // namespace sa::windows
