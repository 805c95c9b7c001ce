#pragma once
// What the engine hands to an output: finished pages of printed bands, each
// control already turned into its printed text. A generator sees every page
// once, in order, and keeps no page after it returns.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/output_file.h"
#include "platform/report/model.h"

namespace sa::report {

// A file that could not be written, a printer that could not be reached: the
// message names the path or queue and why. One type with the output writer's.
using ReportError = sa::OutputError;

enum class Role : std::uint8_t {
    PageForm,
    PageHeader,
    PageFooter,
    GroupHeader,
    GroupFooter,
    Detail,
    ReportFooter
};

struct PrintedItem {
    const Control* control = nullptr;
    Kind kind = Kind::Text;
    double left = 0, top = 0, width = 0, height = 0;  // units, from the page's top left
    std::string text;                                 // as printed (pictured), unpadded
    std::optional<Decimal> number;                    // the exact value of a number
    int places = 0;                                   // the picture's places for `number`
    bool checked = false;                             // Check, Radio
    Align align = Align::Left;                        // resolved
    bool drawn = true;                                // false for off-page controls
    bool exported = false;                            // has an XML tag
};

struct PrintedBand {
    const Band* band = nullptr;
    Role role = Role::Detail;
    int level = 0;        // group level (0 outermost) or detail index
    std::string element;  // the XML element name
    double top = 0;       // units from the page's top
    std::vector<PrintedItem> items;
    // Detail and group footer bands: the printed values of the key columns
    // of the groups they belong to (Group::keys, outermost first, blank
    // beyond a footer's own level); empty for other bands.
    std::vector<std::string> keys;
};

struct Page {
    int number = 1;
    PaperSize paper{};
    double marginMm = 0;
    double unitMm = 1;      // millimetres per report unit
    double widthUnits = 0;  // printable area in units
    double heightUnits = 0;
    std::vector<PrintedBand> bands;
};

// Document information of a PDF (and the title of HTML pages).
struct DocumentInfo {
    std::string title{};
    std::string author{};
    std::string subject{};
    std::string keywords{};
    std::string creator{};
};

// The suite's six document texts: the report title text, the procedure-name
// text twice, a short tag and two empty ones. Title takes the report title,
// author and subject the procedure name, keywords the tag; creator and
// producer stay empty (the PDF library names itself as producer).
inline DocumentInfo documentInfo(std::string title, const std::string& procedure, std::string tag) {
    return {.title = std::move(title),
            .author = procedure,
            .subject = procedure,
            .keywords = std::move(tag),
            .creator = {}};
}

class Generator {
  public:
    virtual ~Generator() = default;
    virtual void begin(const Layout& layout, const DocumentInfo& info) = 0;
    virtual void page(const Page& page) = 0;
    // Puts the output in place, whole; throws ReportError naming the path.
    virtual void finish() = 0;
    // Discards everything written so far; an old output stays as it was.
    virtual void abort() noexcept = 0;
};

}  // namespace sa::report
