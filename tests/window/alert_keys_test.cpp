// The window utilities as the model calls them: alert keys armed at start-up
// and released at shut-down, the desktop step on opening, and Ctrl+F10's
// translation editor kept through the source and shown at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/translation.h"
#include "platform/window/scripted.h"
#include "platform/window/window.h"

namespace {

using namespace sa::window;

// A scripted face that records the window utilities and plays the editor's
// user with `edits`.
class UtilityFace : public ScriptedBackend {
  public:
    using ScriptedBackend::ScriptedBackend;
    // The calls in the order they came, so a test can check the sequence as well as the presence.
    std::vector<std::string> calls;
    // Handed back as the editor's result. Left unset, it returns an empty optional, which is
    // different from an empty list of entries.
    std::optional<std::vector<sa::TranslationEntry>> edits;
    // Overwritten at each opening of the editor, so it holds the entries of the latest one.
    std::vector<sa::TranslationEntry> offered;

    // Sorts the key list into three words: the full standard list is "arm", an empty list is
    // "release", and a partial or reordered list becomes "other keys", which no expected sequence
    // contains.
    void setAlertKeys(WindowHandle, const std::vector<std::string>& keys) override {
        calls.push_back(keys == standardAlertKeys() ? "arm"
                        : keys.empty()              ? "release"
                                                    : "other keys");
    }
    void keepOnDesktop(WindowHandle) override { calls.push_back("desktop"); }
    // Logged first and then passed on, because the scripted face has to see the close as well.
    void close(WindowHandle window) override {
        calls.push_back("close");
        ScriptedBackend::close(window);
    }
    // The language becomes part of the logged call, so "editor de" shows both that the editor
    // opened and for which language.
    std::optional<std::vector<sa::TranslationEntry>> editTranslations(
        WindowHandle, const std::string& language,
        const std::vector<sa::TranslationEntry>& entries) override {
        calls.push_back("editor " + language);
        offered = entries;
        return edits;
    }
};

class WindowUtilities : public ::testing::Test {
  protected:
    // The faces are locals of the test bodies and are gone by now, so the backend pointer must not
    // stay set. Language and source are global too and would translate the next test's texts.
    void TearDown() override {
        setBackend(nullptr);
        sa::setTranslationLanguage("");
        sa::setTranslationSource(nullptr);
    }
};

// Carries five translatable texts, in this order: the title, "Processing Files", the headings
// "Number" and "Name", and "Close". The editor tests expect them offered in the same order.
// "Win_Processing" is the scope under which kept translations are looked up.
WindowDesc processing() {
    return WindowDesc("Processing", "Win_Processing")
        .text("Processing Files", "?Status")
        .list("?List", {"Number", "Name"})
        .exitButton("Close");
}

// Pumps the window until it yields no more events and gathers the alert keys on the way; for such
// an event `control` holds the key's name. The script must press Close, since that is what makes
// this loop close the window.
std::vector<std::string> alerts(Window& w) {
    std::vector<std::string> keys;
    while (auto event = w.nextEvent()) {
        if (event->kind == EventKind::AlertKey)
            keys.push_back(event->control);
        if (event->accepted("?Close"))
            w.close();
    }
    return keys;
}

// Compares whole lines, so a text that merely contains `line` does not count.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The inner block destroys the window before the calls are compared, so anything its destructor
// does is in the list too. The keys must be released before the window closes, while its handle is
// still open.
TEST_F(WindowUtilities, AlertKeysLastAsLongAsTheWindow) {
    UtilityFace face(Script().press("Close"));
    setBackend(&face);
    {
        Window w(processing());
        EXPECT_TRUE(alerts(w).empty());
    }
    EXPECT_EQ(face.calls, (std::vector<std::string>{"arm", "desktop", "release", "close"}));
    EXPECT_TRUE(face.problems().empty()) << ::testing::PrintToString(face.problems());
    EXPECT_EQ(standardAlertKeys(), (std::vector<std::string>{"Ctrl+F10", "Alt", "F10", "Shift+F10",
                                                             "Ctrl+Shift+F10", "Alt+Space"}));
}

TEST_F(WindowUtilities, TheEditorKeepsWhatChangedAndShowsItAtOnce) {
    auto source = std::make_shared<sa::MapTranslationSource>();
    // An empty scope makes this a translation for all windows. It is the one the editor must offer
    // filled in and must not copy into the window's own scope.
    source->add("de", "", "Close", "Schliessen");
    sa::setTranslationSource(source);
    sa::setTranslationLanguage("de");
    UtilityFace face(Script().key(kTranslateKey).press("?Close"));
    // Covers the kinds of edit together: three new translations, one left empty, one handed back
    // unchanged, and one for a text the window does not have.
    face.edits = std::vector<sa::TranslationEntry>{
        {"Processing", "Verarbeitung"}, {"Processing Files", "Dateien"},
        {"Number", "Nummer"},           {"Name", ""},
        {"Close", "Schliessen"},        {"Not on the window", "Nirgends"}};
    setBackend(&face);
    Window w(processing());
    EXPECT_EQ(alerts(w), std::vector<std::string>{"Ctrl+F10"});

    EXPECT_TRUE(has(face.calls, "editor de"));
    EXPECT_EQ(face.offered, (std::vector<sa::TranslationEntry>{{"Processing", ""},
                                                               {"Processing Files", ""},
                                                               {"Number", ""},
                                                               {"Name", ""},
                                                               {"Close", "Schliessen"}}));
    struct Kept {
        const char* scope;
        const char* text;
        std::optional<std::string> translated;
    };
    // Three new texts are kept under the window's scope. "Close" came back as offered, so no
    // window entry appears and the global one stays, and the text foreign to the window is
    // dropped.
    for (const auto& c : std::vector<Kept>{
             {"Win_Processing", "Processing", "Verarbeitung"},
             {"Win_Processing", "Processing Files", "Dateien"},
             {"Win_Processing", "Number", "Nummer"},
             {"Win_Processing", "Close", std::nullopt},  // unchanged: left to the suite's
             {"Win_Processing", "Not on the window", std::nullopt},
             {"", "Close", "Schliessen"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(source->find("de", c.scope, c.text), c.translated);
    }
    auto transcript = face.transcript();
    // The window was opened before the edits existed, so these texts can only have been shown by a
    // refresh after the editor returned.
    EXPECT_TRUE(has(face.shown(), "Verarbeitung"));
    EXPECT_TRUE(has(face.shown(), "Dateien"));
    // "Number" becomes "Nummer", while "Name", whose translation was left empty, keeps its written
    // form instead of turning blank.
    EXPECT_TRUE(has(transcript, "headings ?List: Nummer | Name"))
        << ::testing::PrintToString(transcript);
    EXPECT_TRUE(face.problems().empty()) << ::testing::PrintToString(face.problems());
}

// Message boxes shown over the window are among the texts the editor offers.
TEST_F(WindowUtilities, TheEditorOffersTheMessageBoxesTextsToo) {
    auto source = std::make_shared<sa::MapTranslationSource>();
    sa::setTranslationSource(source);
    sa::setTranslationLanguage("de");
    UtilityFace face(Script().key(kTranslateKey).press("?Close"));
    face.edits = std::vector<sa::TranslationEntry>{{"Files rebuilt", "Dateien neu"}};
    setBackend(&face);
    Window w(processing());
    // "Close" is already among the window's five texts and "Files rebuilt" is shown twice, yet
    // each is offered once. The two boxes therefore add two entries, "Files rebuilt" and
    // "Reindex", making seven.
    MessageBox::show("Files rebuilt", "Close");  // a caption the window shows already
    MessageBox::show("Files rebuilt", "Reindex");
    EXPECT_EQ(alerts(w), std::vector<std::string>{"Ctrl+F10"});
    EXPECT_EQ(face.offered, (std::vector<sa::TranslationEntry>{{"Processing", ""},
                                                               {"Processing Files", ""},
                                                               {"Number", ""},
                                                               {"Name", ""},
                                                               {"Close", ""},
                                                               {"Files rebuilt", ""},
                                                               {"Reindex", ""}}));
    // A message box's text is kept under the scope of the window it was shown over, just like the
    // window's own texts.
    EXPECT_EQ(source->find("de", "Win_Processing", "Files rebuilt"), "Dateien neu");
}

// A source is set but no language. Both keys still reach the procedure as alert events, and the
// translate key brings a message instead of the editor.
TEST_F(WindowUtilities, NoEditorWithoutALanguage) {
    sa::setTranslationSource(std::make_shared<sa::MapTranslationSource>());
    UtilityFace face(Script().key("F10").key(kTranslateKey).press("?Close"));
    setBackend(&face);
    Window w(processing());
    EXPECT_EQ(alerts(w), (std::vector<std::string>{"F10", "Ctrl+F10"}));
    // With an empty language the log line would be exactly "editor ", so this whole-line search
    // would find an opened editor.
    EXPECT_FALSE(has(face.calls, "editor "));
    EXPECT_TRUE(has(face.shown(), "No language is set: start SA with --lang to translate."))
        << ::testing::PrintToString(face.shown());
}

}  // namespace
