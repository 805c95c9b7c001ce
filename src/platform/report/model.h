#pragma once
// A report layout as data: bands of controls placed in report units, and the
// record of named values that a report procedure fills per detail line.
//
// Units: a layout declares how many units its printable width holds (285
// across a landscape A4 page with 6 mm margins: one unit is one millimetre).
// Every position and size is in those units; the page scales them to the
// paper chosen, so a layout keeps its proportions on Letter or A3.
//
// Layouts are meant to be declared as tables:
//
//   Band detail{.name = "Detail", .height = 8, .controls = {
//       {.kind = Kind::Value, .left = 85, .width = 18, .field = "MtdQty",
//        .picture = "N-12B", .tag = "MtdQty"},
//       ...}};
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/decimal.h"

namespace sa::report {

enum class Kind : std::uint8_t {
    Text,        // a literal: `text`
    Value,       // the record's `field` through `picture`, or a total of it
    PageNumber,  // the page number through `picture` ("n_2"; plain when empty)
    Line,        // from (left, top), `width` across and `height` down
    Box,         // a rectangle, filled with `shade` (1 densest .. 4 lightest)
    Check,       // a check box: on when `field` is true; `text` is its caption
    Radio,       // a radio button, the same way
};

enum class Align : std::uint8_t { Auto, Left, Center, Right };  // Auto: the picture's

// What a Value control shows: the field itself, or over the printed detail
// lines since its band last printed (a group footer's totals reset per
// group, a page footer's per page, the report footer's run for the report).
enum class Total : std::uint8_t { None, Sum, Count };

struct Font {
    // "Arial" and "MS Sans Serif" print as Liberation Sans, "Courier New" as
    // Liberation Mono, "Times New Roman" as Liberation Serif.
    std::string family = "Arial";
    double size = 8;  // points
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};

struct Control {
    Kind kind = Kind::Text;
    double left = 0;  // report units, from the band's left and top edges
    double top = 0;
    double width = 0;
    double height = 0;      // Line and Box; a text needs none
    std::string text{};     // Text, Check, Radio
    std::string field{};    // Value, Check, Radio
    std::string picture{};  // "N$-12.2B", "s45", "D18"; empty prints the value plainly
    Total total = Total::None;
    Font font{};
    Align align = Align::Auto;
    bool offPage = false;  // exported to XML but never drawn ("SYSTEM DATE")
    bool hidden = false;   // neither drawn nor exported; Engine::hide changes it per run
    std::string tag{};     // XML element name ("CTL:CONAME", "StrTOTAL:3"); empty: not exported
    std::string name{};    // for Engine::hide; the tag when empty
    int shade = 0;         // Box: 0 none, 1 full .. 4 light
    double lineWidth = 0.2;
    // The table outputs' (XLSX, CSV) name for the value: its column heading
    // ("MTD Quantity"), or its label in the sheet header for a page-header
    // value ("MTD"). Controls with one heading share a column, so a total
    // lands under its figure. Empty: see sheet.cpp for what stands in.
    std::string heading{};
};

struct Band {
    std::string name{};  // the XML element of the band; a default by role when empty
    double height = 0;
    std::vector<Control> controls{};
    bool empty() const { return height <= 0 && controls.empty(); }
};

// A leading column of the table outputs: a group's key or name, from the
// record's `field` through `picture` (plain when empty).
struct KeyColumn {
    std::string heading{};  // "Customer", "Name"
    std::string field{};
    std::string picture{};
};

// A group level: breaks when `breakOn` changes between printed detail lines.
// An empty `breakOn` never breaks: a report level whose footer prints once.
struct Group {
    std::string breakOn{};
    Band header{};
    Band footer{};
    // The table outputs put these before the figures of every row of the
    // group's lines and of its footer, so a row can be read alone.
    std::vector<KeyColumn> keys{};
    // The "Line" column's text on the footer's row ("Customer Total").
    std::string totalLine{};
};

enum class Paper : std::uint8_t { A4, A3, Letter, Legal };
enum class Orientation : std::uint8_t { Portrait, Landscape };

struct TextGrid {
    double columnWidth = 1.5;  // units per character
    double rowHeight = 4;      // units per line
    // Lines per page; 0: pages follow one another unpadded; kSheetLength:
    // every page as long as the sheet holds lines (the generator's default).
    int pageLength = 0;
    static constexpr int kSheetLength = -1;
};

struct Layout {
    std::string title{};  // the document's title (PDF information, HTML)
    Paper paper = Paper::A4;
    Orientation orientation = Orientation::Landscape;
    double width = 285;           // units across the printable width
    double marginMm = 6;          // on all four sides
    Band pageForm{};              // drawn behind every page at the page's top left
    Band pageHeader{};            // on every page
    Band pageFooter{};            // at the foot of every page
    std::vector<Group> groups{};  // outermost first
    std::vector<Band> details{};
    Band reportFooter{};
    TextGrid text{};
};

struct PaperSize {
    double widthMm;
    double heightMm;
};
// The sheet as it lies in the printer: landscape swaps the sides.
PaperSize paperSize(Paper paper, Orientation orientation);

// A day number that prints through a date picture.
struct Date {
    DayNumber day = kNoDate;
    friend bool operator==(const Date&, const Date&) = default;
};

using Value = std::variant<std::monostate, Decimal, std::string, Date>;

// Field names, shared between an engine and the records it reads, so that a
// control finds its value by index.
class FieldIndex {
  public:
    int find(std::string_view name) const;  // -1 when unknown
    int add(std::string_view name);         // the index, adding it when new
    std::size_t size() const { return names_.size(); }
    const std::string& name(int index) const { return names_[index]; }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;
    std::vector<std::string> names_;
};

// The named values of one detail line. A procedure keeps one record, sets
// its fields per line and hands it to Engine::detail; a field it never set
// prints blank. Names not bound to any control are kept too (break fields).
class Record {
  public:
    Record() : fields_(std::make_shared<FieldIndex>()) {}
    explicit Record(std::shared_ptr<FieldIndex> fields) : fields_(std::move(fields)) {}

    Record& set(std::string_view field, Decimal value) { return put(field, value); }
    Record& set(std::string_view field, std::string value) { return put(field, std::move(value)); }
    Record& set(std::string_view field, std::string_view text);
    Record& set(std::string_view field, const char* value) {
        return put(field, std::string(value));
    }
    Record& set(std::string_view field, Date value) { return put(field, value); }
    Record& setDate(std::string_view field, DayNumber day) { return put(field, Date{day}); }
    // Every field blank.
    void clear();

    // nullptr for a field never set.
    const Value* get(std::string_view field) const;
    const Value* get(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < values_.size() ? &values_[index]
                                                                              : nullptr;
    }
    const std::shared_ptr<FieldIndex>& fields() const { return fields_; }
    // Sets the field at `index` of fields().
    void assign(int index, const Value& value);

  private:
    Record& put(std::string_view field, Value value);
    // The field's index, learning the order fields are set in.
    int indexOf(std::string_view field);
    std::shared_ptr<FieldIndex> fields_;
    std::vector<Value> values_;
    int last_ = -1;  // the field set last
    // Per field, the one set after it last time (-1 before the first): a
    // procedure sets its fields in the same order line after line, so the
    // next name is nearly always known without hashing.
    std::vector<int> after_;
};

}  // namespace sa::report
