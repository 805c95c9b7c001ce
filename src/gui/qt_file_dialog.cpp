// The file dialog, the raising of a window and which thread is the GUI
// thread, beside the rest of the Qt face.
#include <QDialog>
#include <QFileDialog>
#include <QThread>

#include "gui/qt_backend.h"

namespace sa::gui {

std::optional<std::string> QtBackend::chooseFile(window::WindowHandle window,
                                                 const std::string& caption,
                                                 const std::string& suggested, bool folder) {
    using Path = std::optional<std::string>;
    return answerFromGuiThread<Path>([this, window, caption, suggested, folder](auto settle) {
        auto* dialog = new QFileDialog(this->dialog(window), QString::fromStdString(caption),
                                       QString::fromStdString(suggested));
        dialog->setObjectName("ChooseFile");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // A folder output is a new folder the report makes, named as a file
        // is: a folder that exists is opened, not taken.
        dialog->setFileMode(QFileDialog::AnyFile);
        if (folder)
            dialog->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        // The report asks before it replaces a file.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, settle](int result) {
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                settle(Path(dialog->selectedFiles().first().toStdString()));
            else
                settle(Path());
        });
        dialog->open();
    });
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
