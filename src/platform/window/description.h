#pragma once
// What a window is, as data: its controls with their use variables, buttons,
// lists and drop lists, texts (optionally coloured), a progress thermometer,
// charts and a timer. Procedures build a WindowDesc and hand it to a Window; the
// face the host chose shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/decimal.h"

namespace sa::window {

enum class ControlKind {
    Text,    // a string shown on the window (STRING)
    Prompt,  // a label beside a field
    Entry,   // an edit field bound to a use variable
    Check,   // a check box bound to a use variable ("1" checked, "0" not)
    Button,
    List,      // a list box of rows; the selected row is the window's choice
    DropList,  // a drop list; choosing a row copies its first column into the use variable
    Progress,  // the thermometer, 0..100
    Image,
    Group,  // a box with a caption around the controls that follow it (an option's radios)
    Radio,  // a radio button: choosing it stores its `value` into the use variable
    Chart,  // series of labelled amounts, drawn side by side (its `chart`)
    // A preview's pages: the `document` (a PDF) of `pageCount` pages, shown
    // one at a time; paging and zoom are the face's own and reach the
    // procedure as no event.
    Pages,
};

// One series of a chart: a value per label, named in the legend.
struct ChartSeries {
    std::string name{};  // "This Year"; translated when shown
    std::vector<Decimal> values{};
    friend bool operator==(const ChartSeries&, const ChartSeries&) = default;
};

// What a chart control shows. The face draws the amounts as it can; the
// figures stay exact here for the faces that print them.
struct Chart {
    std::string title{};                // what is charted; shown as written
    std::vector<std::string> labels{};  // one a value ("Jul", "Aug", ...); translated when shown
    std::vector<ChartSeries> series{};
    std::string picture{};  // the amounts axis' labels ("N$-14"); blank: plain numbers
    bool empty() const { return series.empty(); }
    friend bool operator==(const Chart&, const Chart&) = default;
};

// A chart as text, for the faces that print or record it: the title, a
// line of the series' names after a tab, then a line per label with each
// series' exact value, all tab-separated. Empty for a chart without series.
std::string chartTable(const Chart& chart);

inline constexpr std::uint32_t kRed = 0xFF0000;

struct Control {
    ControlKind kind = ControlKind::Text;
    std::string id;       // unique in the window: "?OK", "?LOC:Period", "?String1"
    std::string text;     // caption, label or initial text; translated when shown
    std::string use;      // use variable name ("LOC:Period", "STARTCUSTOMER")
    std::string picture;  // "s6", "n10.2"
    std::string icon;     // "OK.ICO"
    std::string value;    // Radio: what choosing it stores
    std::string tip;      // shown when the pointer rests on it
    std::string group;    // a task's group header (its id); "" for controls outside task groups
    std::optional<std::uint32_t> colour;  // 0xRRGGBB for the text
    std::vector<std::string> headings;    // list and drop list column headings
    Chart chart;                          // a Chart control's figures
    std::string document;                 // Pages: the PDF shown
    int pageCount = 0;                    // Pages: how many it holds
    bool okButton = false;                // the button that goes on (the batch face presses it)
    bool exitButton = false;  // the button that leaves (Esc; the batch face ends with it)
    bool hidden = false;
    bool disabled = false;
};

// A text without its '&' accelerator marks ("E&xit" -> "Exit").
std::string plain(const std::string& text);

// A button's default id: "?" and its text without '&' and blanks ("E&xit" -> "?Exit").
std::string buttonId(const std::string& text);

struct WindowDesc {
    std::string caption;
    std::string settingsName;  // position and size are kept under it; the translation scope
    std::string helpTopic;
    std::string background;  // picture behind the controls
    std::string icon;        // the window's own icon ("pie-chart.ico")
    std::string font;
    int timer = 0;  // hundredths of a second between Timer events; 0: none
    std::vector<Control> controls;

    WindowDesc() = default;
    explicit WindowDesc(std::string windowCaption, std::string settings = {})
        : caption(std::move(windowCaption)), settingsName(std::move(settings)) {}

    // Builders; each returns *this, `last()` gives the control just added.
    WindowDesc& text(std::string shown, std::string id = {});
    WindowDesc& prompt(std::string shown, std::string id = {});
    WindowDesc& entry(std::string use, std::string picture = {}, std::string id = {});
    WindowDesc& check(std::string use, std::string shown, std::string id = {});
    WindowDesc& button(std::string shown, std::string id = {});
    WindowDesc& okButton(std::string shown, std::string id = {});
    WindowDesc& exitButton(std::string shown, std::string id = {});
    WindowDesc& list(std::string id, std::vector<std::string> headings, std::string use = {});
    WindowDesc& dropList(std::string use, std::vector<std::string> headings, std::string id = {});
    WindowDesc& progress(std::string id = "?Progress");
    WindowDesc& image(std::string file, std::string id = {});
    WindowDesc& pages(std::string pdf, int count, std::string id = "?Pages");
    WindowDesc& group(std::string shown, std::string id = {});
    // One choice of an option: the radios of one use variable exclude each other.
    WindowDesc& radio(std::string use, std::string shown, std::string stored, std::string id = {});
    WindowDesc& chart(std::string id, Chart shown = {});
    // A task panel's group: a header (a Group control; a click on it is an
    // Accepted event with its id) and the tasks under it (buttons that name
    // it as their group). A blank header shows no header.
    WindowDesc& taskGroup(std::string header, std::string id);
    WindowDesc& task(const std::string& group, std::string shown, std::string icon, std::string tip,
                     std::string id);
    WindowDesc& withTimer(int hundredths);
    WindowDesc& withHelp(std::string topic);
    Control& last();

    const Control* find(const std::string& id) const;
    const Control* okControl() const;
    const Control* exitControl() const;
};

enum class EventKind {
    OpenWindow,    // first event of every window
    Accepted,      // a button pressed or a field's value accepted
    Selected,      // a field became the selected field (entered)
    NewSelection,  // a list or drop list row was chosen
    Timer,
    CloseWindow,  // the user closed the window (title bar, Esc without an exit button)
    AlertKey,     // an alert key was pressed; the control is the key's name ("Ctrl+F10")
};

// The keys every window takes as AlertKey events instead of leaving them to
// the face (F10 and Alt would move to a menu). Names as the events carry them.
inline constexpr const char* kTranslateKey = "Ctrl+F10";  // opens the translation editor
const std::vector<std::string>& standardAlertKeys();

struct Event {
    EventKind kind = EventKind::OpenWindow;
    std::string control;  // the control's id for Accepted, Selected, NewSelection
    bool is(EventKind k, const std::string& id) const { return kind == k && control == id; }
    bool accepted(const std::string& id) const { return is(EventKind::Accepted, id); }
    bool alert(const std::string& key) const { return is(EventKind::AlertKey, key); }
};

enum class Icon { None, Information, Exclamation, Question, Stop };

enum class Button : unsigned {
    None = 0,  // nobody answered (batch without an answer, script without a step)
    Ok = 1,
    Yes = 2,
    No = 4,
    Cancel = 8,
    Abort = 16,
    Retry = 32,
    Ignore = 64,
};
using Buttons = unsigned;
constexpr Buttons operator|(Button a, Button b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
constexpr bool has(Buttons set, Button b) {
    return (set & static_cast<unsigned>(b)) != 0;
}
const char* buttonName(Button b);                            // "Yes"
std::optional<Button> parseButton(const std::string& name);  // "yes", "Yes", "YES"

struct MessageDesc {
    std::string text;     // as shown (translated)
    std::string caption;  // as shown (translated)
    Icon icon = Icon::None;
    Buttons buttons = static_cast<unsigned>(Button::Ok);
    Button defaultButton = Button::Ok;
    std::string sourceText;  // as the procedure wrote it, for answers keyed by text
    std::string detail;      // where it happened, untranslated ("invoice 10234, line 3")
    bool question() const { return buttons != static_cast<unsigned>(Button::Ok); }
};

}  // namespace sa::window
