// The file dialog, the raising of a window and which thread is the GUI
// thread, beside the rest of the Qt face.
#include <QDialog>
#include <QFileDialog>
#include <QThread>

#include <condition_variable>
#include <mutex>

#include "gui/qt_backend.h"

namespace sa::gui {

std::optional<std::string> QtBackend::chooseFile(window::WindowHandle window,
                                                 const std::string& caption,
                                                 const std::string& suggested, bool folder) {
    struct Chosen {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        std::optional<std::string> path;
    };
    auto chosen = std::make_shared<Chosen>();
    QMetaObject::invokeMethod(
        this,
        [this, window, chosen, caption, suggested, folder] {
            auto* dialog = new QFileDialog(this->dialog(window), QString::fromStdString(caption),
                                           QString::fromStdString(suggested));
            dialog->setObjectName("ChooseFile");
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::AnyFile);
            // The report asks before it replaces a file.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
                std::lock_guard lock(chosen->mutex);
                if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                    chosen->path = dialog->selectedFiles().first().toStdString();
                chosen->answered = true;
                chosen->done.notify_all();
            });
            dialog->open();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(chosen->mutex);
    chosen->done.wait(lock, [&] { return chosen->answered; });
    return chosen->path;
}

bool QtBackend::isGuiThread() const {
    return QThread::currentThread() == thread();
}

void QtBackend::activate(window::WindowHandle window) {
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            if (QDialog* shown = dialog(window)) {
                shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
                shown->show();
                shown->raise();
                shown->activateWindow();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace sa::gui
