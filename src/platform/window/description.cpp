/*
 * Builds window descriptions as plain data and reads them back. A control builder appends to
 * controls, in many cases deriving an id when none was given, and returns *this so that calls
 * chain; fields that make() does not take are set afterwards through controls.back(). The lookups
 * scan the same vector in order and hand out pointers into it. The remaining functions turn
 * captions, charts and button names into text, or a name back into a button.
 */
#include "platform/window/description.h"

#include <algorithm>
#include <cctype>

namespace sa::window {

std::string plain(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '&')
            out += c;
    }
    return out;
}

std::string buttonId(const std::string& text) {
    // Only blanks and '&' go: "&Save As" gives "?SaveAs". Equal texts give equal ids, so a window
    // with two such buttons needs explicit ones.
    std::string id = "?";
    for (char c : plain(text)) {
        if (c != ' ')
            id += c;
    }
    return id;
}

std::string chartTable(const Chart& chart) {
    if (chart.empty())
        return {};
    std::string out = chart.title + "\n";
    // The leading tab leaves the label column free, so the names stand over their values.
    for (const auto& series : chart.series)
        out += "\t" + series.name;
    out += "\n";
    // The labels decide the rows. A series with one value under the labels Jul and Aug gets a
    // blank cell for Aug; values beyond the last label are not printed.
    for (std::size_t i = 0; i < chart.labels.size(); ++i) {
        out += chart.labels[i];
        for (const auto& series : chart.series)
            out += "\t" + (i < series.values.size() ? series.values[i].toString() : std::string());
        out += "\n";
    }
    return out;
}

namespace {

Control make(ControlKind kind, std::string text, std::string use, std::string id) {
    Control c;
    c.kind = kind;
    c.text = std::move(text);
    c.use = std::move(use);
    c.id = std::move(id);
    return c;
}

}  // namespace

WindowDesc& WindowDesc::text(std::string shown, std::string id) {
    // Numbers by place among all controls, not among texts: the third control becomes "?String3"
    // even when the first two are buttons. Inserting a control earlier therefore shifts later
    // default ids.
    if (id.empty())
        id = "?String" + std::to_string(controls.size() + 1);
    controls.push_back(make(ControlKind::Text, std::move(shown), {}, std::move(id)));
    return *this;
}

WindowDesc& WindowDesc::prompt(std::string shown, std::string id) {
    if (id.empty())
        id = "?Prompt" + std::to_string(controls.size() + 1);
    controls.push_back(make(ControlKind::Prompt, std::move(shown), {}, std::move(id)));
    return *this;
}

WindowDesc& WindowDesc::entry(std::string use, std::string picture, std::string id) {
    // Has to come before use is moved into the control below, as its content cannot be relied on
    // afterwards.
    if (id.empty())
        id = "?" + use;
    controls.push_back(make(ControlKind::Entry, {}, std::move(use), std::move(id)));
    controls.back().picture = std::move(picture);
    return *this;
}

WindowDesc& WindowDesc::check(std::string use, std::string shown, std::string id) {
    if (id.empty())
        id = "?" + use;
    controls.push_back(make(ControlKind::Check, std::move(shown), std::move(use), std::move(id)));
    return *this;
}

WindowDesc& WindowDesc::button(std::string shown, std::string id) {
    if (id.empty())
        id = buttonId(shown);
    controls.push_back(make(ControlKind::Button, std::move(shown), {}, std::move(id)));
    return *this;
}

WindowDesc& WindowDesc::taskGroup(std::string header, std::string id) {
    controls.push_back(make(ControlKind::Group, std::move(header), {}, std::move(id)));
    // A header is its own group. That tells it from a box made by group(), and the batch face
    // takes any control with a group as the sign of a task panel.
    controls.back().group = controls.back().id;
    return *this;
}

WindowDesc& WindowDesc::task(const std::string& group, std::string shown, std::string icon,
                             std::string tip, std::string id) {
    // Goes through button() so that a blank id is derived from the text, then completes the
    // control that call has just appended.
    button(std::move(shown), std::move(id));
    controls.back().icon = std::move(icon);
    controls.back().tip = std::move(tip);
    // This is the header's id, not its text, and it is not checked against the controls.
    controls.back().group = group;
    return *this;
}

WindowDesc& WindowDesc::okButton(std::string shown, std::string id) {
    button(std::move(shown), std::move(id));
    controls.back().okButton = true;
    return *this;
}

WindowDesc& WindowDesc::exitButton(std::string shown, std::string id) {
    button(std::move(shown), std::move(id));
    controls.back().exitButton = true;
    return *this;
}

WindowDesc& WindowDesc::list(std::string id, std::vector<std::string> headings, std::string use) {
    controls.push_back(make(ControlKind::List, {}, std::move(use), std::move(id)));
    controls.back().headings = std::move(headings);
    return *this;
}

WindowDesc& WindowDesc::dropList(std::string use, std::vector<std::string> headings,
                                 std::string id) {
    if (id.empty())
        id = "?" + use;
    controls.push_back(make(ControlKind::DropList, {}, std::move(use), std::move(id)));
    controls.back().headings = std::move(headings);
    return *this;
}

WindowDesc& WindowDesc::progress(std::string id) {
    controls.push_back(make(ControlKind::Progress, {}, {}, std::move(id)));
    return *this;
}

WindowDesc& WindowDesc::image(std::string file, std::string id) {
    if (id.empty())
        id = "?Image" + std::to_string(controls.size() + 1);
    controls.push_back(make(ControlKind::Image, {}, {}, std::move(id)));
    controls.back().icon = std::move(file);
    return *this;
}

WindowDesc& WindowDesc::pages(std::string pdf, int count, std::string id) {
    controls.push_back(make(ControlKind::Pages, {}, {}, std::move(id)));
    controls.back().document = std::move(pdf);
    controls.back().pageCount = count;
    return *this;
}

WindowDesc& WindowDesc::group(std::string shown, std::string id) {
    if (id.empty())
        id = "?Group" + std::to_string(controls.size() + 1);
    controls.push_back(make(ControlKind::Group, std::move(shown), {}, std::move(id)));
    return *this;
}

WindowDesc& WindowDesc::radio(std::string use, std::string shown, std::string stored,
                              std::string id) {
    // The stored value is part of the id because the radios of one option share a use variable:
    // "LOC:Sort" with "2" gives "?LOC:Sort:2".
    if (id.empty())
        id = "?" + use + ":" + stored;
    controls.push_back(make(ControlKind::Radio, std::move(shown), std::move(use), std::move(id)));
    controls.back().value = std::move(stored);
    return *this;
}

WindowDesc& WindowDesc::chart(std::string id, Chart shown) {
    controls.push_back(make(ControlKind::Chart, {}, {}, std::move(id)));
    controls.back().chart = std::move(shown);
    return *this;
}

WindowDesc& WindowDesc::withTimer(int hundredths) {
    timer = hundredths;
    return *this;
}

WindowDesc& WindowDesc::withHelp(std::string topic) {
    helpTopic = std::move(topic);
    return *this;
}

Control& WindowDesc::last() {
    // Needs at least one control, as back() on an empty vector is undefined. The reference may
    // dangle once a later builder makes the vector grow.
    return controls.back();
}

const Control* WindowDesc::find(const std::string& id) const {
    auto found = std::find_if(controls.begin(), controls.end(),
                              [&](const Control& c) { return c.id == id; });
    // Points into controls, so adding a control can leave it dangling; nullptr means no such id.
    // With duplicate ids the first is found.
    return found == controls.end() ? nullptr : &*found;
}

const Control* WindowDesc::okControl() const {
    for (const auto& c : controls) {
        if (c.kind == ControlKind::Button && c.okButton)
            return &c;
    }
    return nullptr;
}

const Control* WindowDesc::exitControl() const {
    for (const auto& c : controls) {
        if (c.kind == ControlKind::Button && c.exitButton)
            return &c;
    }
    return nullptr;
}

const std::vector<std::string>& standardAlertKeys() {
    static const std::vector<std::string> keys{kTranslateKey,    "Alt",      "F10", "Shift+F10",
                                               "Ctrl+Shift+F10", "Alt+Space"};
    return keys;
}

const char* buttonName(Button b) {
    switch (b) {
        case Button::None:
            return "None";
        case Button::Ok:
            return "Ok";
        case Button::Yes:
            return "Yes";
        case Button::No:
            return "No";
        case Button::Cancel:
            return "Cancel";
        case Button::Abort:
            return "Abort";
        case Button::Retry:
            return "Retry";
        case Button::Ignore:
            return "Ignore";
    }
    // Reached for a value that is no single button, such as Yes and No combined.
    return "None";
}

std::optional<Button> parseButton(const std::string& name) {
    std::string lower;
    // tolower() is undefined for most negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // None is left out, so "none" is refused and no given answer can look like an unanswered
    // question. A new button has to be added here as well as in buttonName().
    for (Button b : {Button::Ok, Button::Yes, Button::No, Button::Cancel, Button::Abort,
                     Button::Retry, Button::Ignore}) {
        std::string known = buttonName(b);
        for (auto& c : known)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (known == lower)
            return b;
    }
    return std::nullopt;
}

}  // namespace sa::window
