#include "windows/in_standins.h"

#include <mutex>

#include "data/record.h"
#include "platform/window/window.h"

namespace sa::windows {
namespace {

std::mutex gMutex;
InventoryState gState;

}  // namespace

void inventoryInit(ErrorClass* errors, IniClass* settings) {
    std::lock_guard lock(gMutex);
    ++gState.inits;
    gState.errors = errors;
    gState.settings = settings;
}

void inventoryKill() {
    std::lock_guard lock(gMutex);
    ++gState.kills;
}

InventoryState inventoryState() {
    std::lock_guard lock(gMutex);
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
        while (buffer.next() == data::Result::Ok) {
            rows.push_back({std::string(buffer.text(code)), std::string(buffer.text(description)),
                            std::string(buffer.text(group))});
        }
        w.setRows(kProductList, std::move(rows));
        return true;
    }

    void kill() override {
        WindowProcedure::kill();
        files_.closeAll();
    }

  private:
    data::FileUse files_;
};

}  // namespace

Response browseProducts() {
    return ProductBrowse().run();
}

}  // namespace sa::windows
