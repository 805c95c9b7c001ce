#pragma once
// The desktop face of the window model (Qt 6 Widgets).
//
// Widgets live on the GUI thread, the thread that constructed the back-end
// and runs the Qt event loop; no procedure ever runs there. Procedures call
// in from their own threads: widgets are made and changed by calls queued
// to the GUI thread (open, close, message and geometry wait for them to be
// done), and a procedure waits for its window's next event on a queue that
// the widgets' signals fill. A window opened over another window of the
// same thread is window-modal over it. Message boxes are window-modal too
// and never block the GUI thread.
//
// This face shows any description generically: one column of controls in
// their order, consecutive buttons side by side, lists as tables, drop
// lists, check boxes, a progress bar, coloured texts, charts (chart_view.h).
// lists, check boxes, a progress bar, coloured texts, a preview's pages
// (page_preview.h).
//
// A window's alert keys are taken before Qt sees them (no shortcut, menu or
// focus move happens) and queued to the procedure as AlertKey events.
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/backend.h"

class QDialog;
class QWidget;
class QTimer;

namespace sa::gui {

class QtBackend : public QObject, public window::Backend {
  public:
    // Construct on the GUI thread, after the QApplication.
    explicit QtBackend(QObject* parent = nullptr);
    ~QtBackend() override;

    const char* name() const override { return "qt"; }
    window::Capabilities capabilities() const override { return {}; }
    window::WindowHandle open(const window::WindowDesc& shown, const window::WindowState& state,
                              window::WindowHandle parent,
                              const std::optional<WindowGeometry>& restored) override;
    void change(window::WindowHandle window, const window::ControlChange& change) override;
    void setTimer(window::WindowHandle window, int hundredths) override;
    window::Event waitEvent(window::WindowHandle window, window::WindowState& state) override;
    std::optional<WindowGeometry> geometry(window::WindowHandle window) override;
    void close(window::WindowHandle window) override;
    window::Button message(const window::MessageDesc& message,
                           window::WindowHandle parent) override;
    void closeDown() override;
    // A window restored from saved settings is moved back onto a screen.
    void keepOnDesktop(window::WindowHandle window) override;
    void setAlertKeys(window::WindowHandle window, const std::vector<std::string>& keys) override;
    // The system's file dialog, window-modal over the window (qt_file_dialog.cpp).
    std::optional<std::string> chooseFile(window::WindowHandle window, const std::string& caption,
                                          const std::string& suggested, bool folder) override;
    // The system's print dialog, window-modal over the window (qt_print_dialog.cpp).
    std::optional<window::PrintChoice> choosePrinter(window::WindowHandle window,
                                                     const std::string& suggested) override;
    bool isGuiThread() const override;
    // Raises the window and restores it when minimised.
    void activate(window::WindowHandle window) override;
    // A dialog ("TranslationEditor") over the window: a table of the texts
    // ("TranslationTable": text, translation; only the translation editable)
    // with "Save" and "Cancel".
    std::optional<std::vector<TranslationEntry>> editTranslations(
        window::WindowHandle window, const std::string& language,
        const std::vector<TranslationEntry>& entries) override;

    // GUI thread only: the dialog showing a window (null once closed).
    QDialog* dialog(window::WindowHandle window) const;

    struct Shown;  // one window's widgets and event queue

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    template <typename F>
    void onGuiThread(F&& work, bool wait);
    // A dialog of the system's, asked for from a procedure's thread: `open`
    // runs on the GUI thread with a `settle(T)` to call once the dialog
    // finished; the caller waits for that answer.
    template <typename T, typename Open>
    T answerFromGuiThread(Open open) {
        struct Answer {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<T> value;
        };
        auto answer = std::make_shared<Answer>();
        auto settle = [answer](T value) {
            std::lock_guard lock(answer->mutex);
            if (!answer->value)
                answer->value = std::move(value);
            answer->done.notify_all();
        };
        QMetaObject::invokeMethod(
            this, [open = std::move(open), settle]() mutable { open(settle); },
            Qt::QueuedConnection);
        std::unique_lock lock(answer->mutex);
        answer->done.wait(lock, [&] { return answer->value.has_value(); });
        return std::move(*answer->value);
    }
    std::shared_ptr<Shown> find(window::WindowHandle window) const;

    mutable std::mutex mutex_;
    std::map<window::WindowHandle, std::shared_ptr<Shown>> windows_;
    window::WindowHandle last_ = 0;
    bool closingDown_ = false;
    std::condition_variable answered_;
};

}  // namespace sa::gui
