// The terminal face: each question asked with its own default button, the
// reply read from the input, an ended input leaving the question unanswered;
// the press of a window's OK button confirmed when asked to.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/window/terminal.h"
#include "platform/window/window.h"

namespace {

using namespace sa::window;

// A terminal whose input is `typed` and whose messages are kept.
struct Terminal {
    // `options` is taken by value so that the input can be set on the copy. The typed text is
    // written and rewound before the face is built, so the face reads it from the first character.
    explicit Terminal(const std::string& typed, TerminalOptions options = {}) {
        input = std::tmpfile();
        std::fputs(typed.c_str(), input);
        std::rewind(input);
        output = std::tmpfile();
        options.input = input;
        BatchOptions batch;
        batch.messages = output;
        // Built last, because it takes both streams; the optional allows that delay.
        face.emplace(batch, options);
    }
    // The two streams belong to this struct and are closed here, so text from `said()` has to be
    // taken before the struct goes.
    ~Terminal() {
        std::fclose(input);
        std::fclose(output);
    }
    // Reads the output from the start on each call, so it can be asked repeatedly. The character
    // is held in an `int` because EOF lies outside the range of valid characters.
    std::string said() const {
        std::rewind(output);
        std::string text;
        for (int c; (c = std::fgetc(output)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }
    std::FILE* input;
    std::FILE* output;
    std::optional<TerminalBackend> face;
};

MessageDesc question(Buttons buttons, Button defaultButton) {
    MessageDesc message;
    message.caption = "Warning !";
    message.text = "Proceed with Sales Update ?";
    // Equal to the shown text, as an untranslated question would have it.
    message.sourceText = message.text;
    message.icon = Icon::Question;
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    return message;
}

TEST(TerminalFace, AsksEachQuestionWithItsOwnDefault) {
    const Buttons yesNo = Button::Yes | Button::No;
    const Buttons okCancel = Button::Ok | Button::Cancel;
    struct Case {
        const char* name;
        Buttons buttons;
        Button defaultButton;
        const char* typed;
        Button answer;
        const char* prompt;
    };
    // The capital letter in the prompt marks the default that an empty line takes. In the "maybe"
    // case the first line matches no button, the question is put again, and the second line, "n",
    // gives No. An input with no line at all gives None, not the default.
    const Case cases[] = {
        {"empty takes the default Yes", yesNo, Button::Yes, "\n", Button::Yes, "[Y/n]"},
        {"empty takes the default No", yesNo, Button::No, "\n", Button::No, "[y/N]"},
        {"a letter against the default", yesNo, Button::No, "y\n", Button::Yes, "[y/N]"},
        {"a name in capitals", yesNo, Button::Yes, "NO\n", Button::No, "[Y/n]"},
        {"an unknown reply asks again", yesNo, Button::Yes, "maybe\nn\n", Button::No, "[Y/n]"},
        {"other buttons", okCancel, Button::Cancel, "\n", Button::Cancel, "[o/C]"},
        {"the input ended", yesNo, Button::Yes, "", Button::None, "[Y/n]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal(c.typed);
        EXPECT_EQ(terminal.face->message(question(c.buttons, c.defaultButton), 0), c.answer);
        EXPECT_NE(
            terminal.said().find("Warning !: Proceed with Sales Update ? " + std::string(c.prompt)),
            std::string::npos)
            << terminal.said();
        // In this table None occurs only where the input is empty, so the answer doubles as the
        // expected end-of-input state.
        EXPECT_EQ(terminal.face->inputEnded(), c.answer == Button::None);
        EXPECT_TRUE(terminal.face->capabilities().canAsk);
    }
}

TEST(TerminalFace, WithoutAskingAnswersAsTheBatchFace) {
    // The typed "n" would answer No if it were read. None as the answer, with the input not ended,
    // shows that it was left alone.
    Terminal terminal("n\n", {.ask = false});
    EXPECT_EQ(terminal.face->message(question(Button::Yes | Button::No, Button::Yes), 0),
              Button::None);
    EXPECT_FALSE(terminal.face->capabilities().canAsk);
    EXPECT_FALSE(terminal.face->inputEnded());
}

// "OK" pressed on the terminal face runs; anything else leaves by "E&xit".
class Processing : public WindowProcedure {
  public:
    Processing() : WindowProcedure("Win_ResetTotals") {}
    bool ran = false;

  protected:
    bool init() override {
        if (!WindowProcedure::init())
            return false;
        open(WindowDesc("Reset ALL Totals")
                 .text("DO NOT RUN.... Only for testing purposes")
                 .okButton("&OK")
                 .exitButton("E&xit"));
        return true;
    }
    // Sets `ran` on an accepted OK and nowhere else, so the flag tells whether the press was
    // confirmed. Other events go to the base class, which handles the exit button.
    Flow takeEvent(const Event& event) override {
        if (event.accepted("?OK")) {
            ran = true;
            return Flow::Close;
        }
        return WindowProcedure::takeEvent(event);
    }
};

TEST(TerminalFace, ConfirmsThePressOfOkShowingTheWindowFirst) {
    struct Case {
        const char* typed;
        bool ran;
    };
    // Just "y" lets the press through. An empty line takes the prompt's default, No, and an ended
    // input counts as no too; in both cases the procedure must still finish, or `run()` below
    // would not return.
    for (const Case& c : {Case{"y\n", true}, Case{"\n", false}, Case{"", false}}) {
        SCOPED_TRACE(c.typed);
        Terminal terminal(c.typed, {.confirmOk = true});
        setBackend(&*terminal.face);
        Processing procedure;
        procedure.run();
        // Uninstalled before this pass ends, since the face is destroyed with `terminal`.
        setBackend(nullptr);
        EXPECT_EQ(procedure.ran, c.ran);
        EXPECT_NE(
            terminal.said().find(
                "Reset ALL Totals\n  DO NOT RUN.... Only for testing purposes\nPress OK? [y/N]"),
            std::string::npos)
            << terminal.said();
    }
}

}  // namespace
