// The system's print dialog, beside the rest of the Qt face: the printers
// are the system's queues as Qt's print support lists them (CUPS).
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <memory>

#include "gui/qt_backend.h"

namespace sa::gui {

std::optional<window::PrintChoice> QtBackend::choosePrinter(window::WindowHandle window,
                                                            const std::string& suggested) {
    using Choice = std::optional<window::PrintChoice>;
    return answerFromGuiThread<Choice>([this, window, suggested](auto settle) {
        // The dialog settles the printer; the report's own PDF is what prints.
        auto printer = std::make_shared<QPrinter>();
        if (!suggested.empty())
            printer->setPrinterName(QString::fromStdString(suggested));
        auto* dialog = new QPrintDialog(printer.get(), this->dialog(window));
        dialog->setObjectName("ChoosePrinter");
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The whole report, on a printer: no page range, no file.
        dialog->setOptions(QAbstractPrintDialog::PrintDialogOptions());
        QObject::connect(dialog, &QPrintDialog::finished, dialog, [printer, settle](int result) {
            if (result == QDialog::Accepted)
                settle(Choice(window::PrintChoice{printer->printerName().toStdString(),
                                                  std::max(1, printer->copyCount())}));
            else
                settle(Choice());
        });
        dialog->open();
    });
}

}  // namespace sa::gui
