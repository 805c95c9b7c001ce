// The system's print dialog, beside the rest of the Qt face: the printers
// are the system's queues as Qt's print support lists them (CUPS).
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "gui/qt_backend.h"

namespace sa::gui {

std::optional<window::PrintChoice> QtBackend::choosePrinter(window::WindowHandle window,
                                                            const std::string& suggested) {
    struct Chosen {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        std::optional<window::PrintChoice> choice;
    };
    auto chosen = std::make_shared<Chosen>();
    QMetaObject::invokeMethod(
        this,
        [this, window, chosen, suggested] {
            // The dialog settles the printer; the report's own PDF is what prints.
            auto printer = std::make_shared<QPrinter>();
            if (!suggested.empty())
                printer->setPrinterName(QString::fromStdString(suggested));
            auto* dialog = new QPrintDialog(printer.get(), this->dialog(window));
            dialog->setObjectName("ChoosePrinter");
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The whole report, on a printer: no page range, no file.
            dialog->setOptions(QAbstractPrintDialog::PrintShowPageSize);
            QObject::connect(
                dialog, &QPrintDialog::finished, dialog, [printer, chosen](int result) {
                    std::lock_guard lock(chosen->mutex);
                    if (result == QDialog::Accepted)
                        chosen->choice = window::PrintChoice{printer->printerName().toStdString(),
                                                             std::max(1, printer->copyCount())};
                    chosen->answered = true;
                    chosen->done.notify_all();
                });
            dialog->open();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(chosen->mutex);
    chosen->done.wait(lock, [&] { return chosen->answered; });
    return chosen->choice;
}

}  // namespace sa::gui
