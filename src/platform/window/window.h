#pragma once
// The window model procedures are written on:
//
//     Window w(desc);                       // opens, modal over this thread's window
//     while (auto ev = w.nextEvent()) {     // std::nullopt once the window closed
//         if (ev->accepted("?OK")) {
//             if (MessageBox::ask("Run the update?", "Update") == Button::Yes) ...
//             w.close();
//         }
//     }
//
// Every text goes through the translation (AnyText, scoped by the window's
// settings name) before the face sees it. Position and size are restored at
// open and saved at close under the settings name. Calls come from the
// procedure's own thread; a Window belongs to the thread that opened it.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/threads.h"
#include "platform/core/translation.h"
#include "platform/window/backend.h"
#include "platform/window/description.h"

namespace sa::window {

// A question nobody answered (batch without an answer, a script without a
// step): the procedure that asked ends. WindowProcedure::run catches it.
class Unanswered : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Questions nobody could answer on the calling thread so far. A caller that
// reads it before and after a procedure learns whether one ended it early.
std::size_t unansweredQuestions();

class Window {
  public:
    explicit Window(WindowDesc desc);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The next event: OpenWindow first, then what the user (or script, or
    // batch) does. std::nullopt once the window has closed: after close(),
    // after a CloseWindow event, or at the host's close-down (unless
    // WE::CantCloseNow is set: then MustClose is set and the window goes on).
    // The alert keys (standardAlertKeys) arrive as AlertKey events; Ctrl+F10
    // first runs the translation editor (editTranslations) and then is
    // passed on like the others.
    std::optional<Event> nextEvent();
    void close();
    bool isClosed() const { return closed_; }
    // True when the window ended because the host closed down.
    bool closedDown() const { return closedDown_; }

    std::string value(const std::string& use) const;
    void setValue(const std::string& use, const std::string& value);
    void setText(const std::string& id, const std::string& text);  // translated
    void setProgress(const std::string& id, int percent);
    // Done of total in the run's units, for faces that print a progress line.
    void reportProgress(std::int64_t done, std::int64_t total, const std::string& unit);
    void setRows(const std::string& id, std::vector<Row> rows);
    const std::vector<Row>& rows(const std::string& id) const;
    int selected(const std::string& id) const;  // -1: none
    void select(const std::string& id, int row);
    void setHidden(const std::string& id, bool hidden);
    void setDisabled(const std::string& id, bool disabled);
    void setColour(const std::string& id, std::uint32_t rgb);
    // A chart control's figures; its labels and series names are translated.
    void setChart(const std::string& id, Chart chart);
    void setTimer(int hundredths);
    int timer() const { return timer_; }
    void help();

    // The translation editor for this window's texts in the current
    // language: what the user saves is kept through the translation source
    // and shown at once. A message box says why when nothing can be kept.
    void editTranslations();
    // Every text the window shows, as the procedure wrote it, with its
    // current translation ("" when it shows as written): caption, control
    // texts and list headings, then the texts and captions of the message
    // boxes shown over it so far, each once, in their order.
    std::vector<TranslationEntry> texts() const;
    // A message box shown over this window, as the procedure wrote it.
    void noteMessage(const std::string& text, const std::string& caption);

    const WindowDesc& desc() const { return desc_; }
    const AnyText& translator() const { return translator_; }
    WindowHandle handle() const { return handle_; }

    // The innermost window open on the calling thread, or null.
    static Window* current();

  private:
    void apply(ControlChange change);
    void finish();
    void retranslate();

    WindowDesc desc_;
    AnyText translator_;
    Backend* face_;
    WindowHandle handle_ = 0;
    WindowState state_;
    std::map<std::string, std::vector<Row>> rows_;
    std::map<std::string, std::string> sourceTexts_;  // control id -> text as written
    std::map<std::string, Chart> sourceCharts_;       // control id -> chart as written
    std::vector<std::string> messageTexts_;           // message boxes over it, as written
    int timer_ = 0;
    bool opened_ = false;
    bool closed_ = false;
    bool closing_ = false;
    bool closedDown_ = false;
    bool closeDownSeen_ = false;
    bool openEventSent_ = false;
};

// Message boxes, modal over the calling thread's window, texts translated in
// its scope.
struct MessageBox {
    // A message with an OK button. `detail` says where it happened (which
    // invoice, which line), apart from the text, which stays as written.
    static void show(const std::string& text, const std::string& caption = {},
                     Icon icon = Icon::None, const std::string& detail = {});
    // A question; returns the button chosen. Throws Unanswered when nobody can answer.
    static Button ask(const std::string& text, const std::string& caption, Icon icon,
                      Buttons buttons = Button::Yes | Button::No,
                      Button defaultButton = Button::No);
};

// The error manager's face: file errors become message boxes (Stop icon).
ErrorClass::Reporter& messageBoxReporter();

// A procedure as the suite writes one: initialise, ask (the event loop over
// takeEvent), kill. Subclasses override what they need and call the base.
class WindowProcedure {
  public:
    enum class Flow { Continue, Close };

    explicit WindowProcedure(std::string settingsName);
    virtual ~WindowProcedure() = default;
    WindowProcedure(const WindowProcedure&) = delete;
    WindowProcedure& operator=(const WindowProcedure&) = delete;

    // init; ask when init succeeded; kill. Leaves the result in
    // globalResponse() and returns it: RequestCompleted when the procedure
    // said so, RequestCancelled otherwise.
    Response run();

  protected:
    // Base: the procedure name for error reports, the caller's request taken
    // over, GLOBALREQUEST and GLOBALRESPONSE cleared. false ends the procedure.
    virtual bool init();
    // Base: the event loop; each event goes to takeEvent.
    virtual void ask();
    // Base: the exit button and CloseWindow close, "?Help" shows the help,
    // a Timer event while processing takes records (below).
    virtual Flow takeEvent(const Event& event);
    // Base: closes the window (its settings are saved), clears the procedure name.
    virtual void kill();

    // Timer-driven processing, as a report or the update reads its records:
    // while it runs, each Timer event calls takeRecord up to `perTick` times;
    // when takeRecord says Done the timer stops and takeCloseEvent decides
    // what follows. Pausing stops the timer and keeps the place.
    enum class Step { More, Done };
    void startProcessing(int hundredths = 10, int perTick = 1);
    void pauseProcessing();
    bool processing() const { return processing_; }
    virtual Step takeRecord() { return Step::Done; }
    virtual Flow takeCloseEvent() { return Flow::Close; }

    Window& open(WindowDesc desc);
    Window* window() { return window_ ? &*window_ : nullptr; }
    Request request() const { return request_; }
    void setResponse(Response response) { response_ = response; }
    const std::string& settingsName() const { return settingsName_; }

  private:
    std::string settingsName_;
    std::optional<Window> window_;
    Request request_ = Request::None;
    Response response_ = Response::RequestCancelled;
    bool processing_ = false;
    int perTick_ = 1;
    std::string previousScope_;  // a procedure called from another on this thread
    bool scopeSet_ = false;
};

}  // namespace sa::window
