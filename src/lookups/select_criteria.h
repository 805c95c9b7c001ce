#pragma once
// WIN_SELECTCRITERIA, "Select Report Parameters": which customers a customer
// report lists (RPT:COLUMNS "A" all, "M" sales this month, "Y" sales this
// year) and in which order (RPT:ORDER "A" alpha, "C" code or number). It
// opens on "A" / "A" every time and leaves the choices and RPT:CANCELLED
// (1 unless the window was left with "&OK") for the report that called it.
//
// The values are the calling thread's: each report runs its window on its
// own thread and reads what that window left, so two selection windows
// open at once never see each other's choices.
#include <string>

#include "platform/window/window.h"

namespace sa::lookups {

struct SelectionValues {
    std::string columns = "   ";  // RPT:COLUMNS
    std::string order = "   ";    // RPT:ORDER
    bool cancelled = false;       // RPT:CANCELLED
};

// The calling thread's values; a new thread starts with blanks, blanks, 0.
SelectionValues& selectionValues();

// Use variables and control ids of the window, for scripts and presets.
namespace selection_ids {
inline constexpr const char* kColumns = "RPT:COLUMNS";
inline constexpr const char* kOrder = "RPT:ORDER";
inline constexpr const char* kOk = "?OK";
inline constexpr const char* kCancel = "?Cancel";
inline constexpr const char* kHelp = "?Help";
}  // namespace selection_ids

class SelectCriteria : public window::WindowProcedure {
  public:
    SelectCriteria();

  protected:
    bool init() override;
    Flow takeEvent(const window::Event& event) override;
    void kill() override;

  private:
    void store(bool cancelled);
    bool stored_ = false;
};

// WIN_SELECTCRITERIA on the calling thread; returns when the window closed.
void selectCriteria();

}  // namespace sa::lookups
