#pragma once
// The face behind the window model. The model calls a back-end from the
// procedure's own thread with descriptions whose texts are already
// translated; the back-end shows them and reports what the user did. Three
// implement it: scripted (tests), batch (command line) and qt (src/gui).
//
// The host constructs the back-end and hands it to the module, so an
// implementation must not rely on the module's globals: everything it needs
// arrives through these calls.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ini.h"
#include "platform/core/translation.h"
#include "platform/window/description.h"

namespace sa::window {

using WindowHandle = std::uint64_t;  // 0: no window
using Row = std::vector<std::string>;

// The values a window holds that the user may change.
struct WindowState {
    std::map<std::string, std::string> fields;  // by use variable
    std::map<std::string, int> selected;        // list id -> row index, -1 none
};

// One change the procedure makes to a shown window; only the set members apply.
struct ControlChange {
    std::string id;
    std::optional<std::string> text;                   // translated
    std::optional<std::string> value;                  // the use variable's new value
    std::optional<int> progress;                       // 0..100
    std::optional<std::vector<Row>> rows;              // a list's or drop list's rows
    std::optional<std::vector<std::string>> headings;  // a list's column headings, translated
    std::optional<int> selected;                       // a list's selected row
    std::optional<bool> hidden;
    std::optional<bool> disabled;
    std::optional<std::uint32_t> colour;
    std::optional<Chart> chart;  // a chart's figures, its texts translated
};

// The id of a ControlChange whose text is the window's caption.
inline constexpr const char* kCaptionId = "$caption";

// The event a waiting window is woken with by closeDown(): CloseWindow with
// this control. The model handles the close-down itself and never passes it on.
inline constexpr const char* kCloseDownWake = "$closedown";

// Where the files a procedure writes end up.
enum class FileDelivery {
    Desktop,  // a person at the desktop sees them and mails them with the desktop's mail program
    Stream,   // nobody watches: each is named on the message stream and mailed by SMTP
};

// What a face can do, for procedures that must behave differently on it.
struct RunProgress {
    std::int64_t done = 0;
    std::int64_t total = 0;  // 0: not known
    std::string unit;        // "records", "invoices"
};

// What the system's print dialog settled.
struct PrintChoice {
    std::string queue;  // empty: the print server's default
    int copies = 1;
};

struct Capabilities {
    bool canAsk = true;          // a person answers questions as they come
    bool replacesFiles = false;  // an existing output file may go without asking first
    FileDelivery files = FileDelivery::Desktop;
    bool showsProgress = true;  // how far a run is can be seen (thermometer, progress line)
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;  // "scripted", "batch", "qt": for transcripts
    virtual Capabilities capabilities() const = 0;

    // Shows a window over `parent` (the caller's thread's innermost window,
    // modal over it; 0 for none) at the restored position when one is given.
    virtual WindowHandle open(const WindowDesc& shown, const WindowState& state,
                              WindowHandle parent,
                              const std::optional<WindowGeometry>& restored) = 0;
    virtual void change(WindowHandle window, const ControlChange& change) = 0;
    virtual void setTimer(WindowHandle window, int hundredths) = 0;
    // Waits for the next event and writes the user's edits into `state`.
    // Must return: a face that cannot wait (batch) decides at once.
    virtual Event waitEvent(WindowHandle window, WindowState& state) = 0;
    // Where the window is now; std::nullopt when the face has no position.
    virtual std::optional<WindowGeometry> geometry(WindowHandle window) = 0;
    virtual void close(WindowHandle window) = 0;

    // A message box, modal over `parent`. Button::None when nobody can
    // answer it (the procedure then ends).
    virtual Button message(const MessageDesc& message, WindowHandle parent) = 0;

    // The host's close-down: every window waiting for an event is woken once
    // with kCloseDownWake (Window::nextEvent then ends it, or carries on when
    // it cannot close now). Message boxes stay until answered.
    virtual void closeDown() {}
    // The suite's window utilities; nothing to do outside the desktop.
    // setAlertKeys: the window reports these keys (names as
    // standardAlertKeys() spells them) as AlertKey events instead of acting
    // on them; an empty list releases them.
    virtual void setAlertKeys(WindowHandle, const std::vector<std::string>& /*keys*/) {}
    virtual void keepOnDesktop(WindowHandle) {}
    // The translation editor over a window: the window's texts with their
    // translations for `language`, editable. Returns them as the user saved
    // them; std::nullopt when cancelled, or where the face has no editor.
    virtual std::optional<std::vector<TranslationEntry>> editTranslations(
        WindowHandle, const std::string& /*language*/,
        const std::vector<TranslationEntry>& /*entries*/) {
        return std::nullopt;
    }
    virtual void help(WindowHandle, const std::string& /*topic*/) {}
    // How far a long run is, in the run's own units, beside what its
    // thermometer shows: for faces that print a progress line.
    virtual void progress(WindowHandle, const RunProgress& /*progress*/) {}
    // The system's dialog for a file (or, with `folder`, a folder) to write,
    // over the window, starting at `suggested`. std::nullopt when the user
    // cancelled it, or where the face has none.
    virtual std::optional<std::string> chooseFile(WindowHandle, const std::string& /*caption*/,
                                                  const std::string& /*suggested*/,
                                                  bool /*folder*/) {
        return std::nullopt;
    }
    // The system's print dialog over the window, starting on the queue
    // `suggested` (empty: the system's default): a printer of the system's
    // queues and the copies. std::nullopt when the user cancelled it. A face
    // without one prints on `suggested`, once.
    virtual std::optional<PrintChoice> choosePrinter(WindowHandle, const std::string& suggested) {
        return PrintChoice{suggested, 1};
    }
    // True on the thread where this face's widgets live, on which no
    // procedure and no store access may run.
    virtual bool isGuiThread() const { return false; }
    // Brings a window to the front, restored when minimised (another call of
    // a single-instance window). May be called from any thread.
    virtual void activate(WindowHandle) {}
    // A value the face was given for a variable outside any window (the
    // batch face's presets: `--set GLO:DW_SALES=0`); std::nullopt when none.
    virtual std::optional<std::string> preset(const std::string& /*variable*/) const {
        return std::nullopt;
    }
};

// The module-wide back-end. Without one set, windows use a batch face with
// nothing preset, so a forgotten set-up ends a window, never hangs it.
Backend& backend();
void setBackend(Backend* face);

}  // namespace sa::window
