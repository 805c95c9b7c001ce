/*
 * Turns the file names used in window descriptions into icons and pictures. iconName is the one
 * lookup; suiteIcon and suitePicture both go through it and return a null result when it gives an
 * empty resource. Only suiteIcon uses the theme name.
 */
#include "gui/icons.h"

#include <QPainter>
#include <QSvgRenderer>

#include <map>

namespace sa::gui {

IconName iconName(const std::string& suiteName) {
    static const std::map<QString, IconName> names = {
        {"analysis.ico", {":/sa/icons/analysis.svg", ""}},
        {"printer8.ico", {":/sa/icons/printer.svg", "document-print"}},
        {"reindex.ico", {":/sa/icons/reindex.svg", "view-sort-ascending"}},
        {"reset.ico", {":/sa/icons/reset.svg", ""}},
        {"clearall.ico", {":/sa/icons/clear-all.svg", "edit-clear"}},
        {"sponsor.ico", {":/sa/icons/products.svg", ""}},
        {"pie-chart.ico", {":/sa/icons/pie-chart.svg", ""}},
        {"ok.ico", {":/sa/icons/ok.svg", ""}},
        {"cancel.ico", {":/sa/icons/cancel.svg", "window-close"}},
        {"help.ico", {":/sa/icons/help.svg", "help-browser"}},
        {"select.ico", {":/sa/icons/select.svg", ""}},
        {"face.ico", {":/sa/icons/face.svg", ""}},
        {"panel.jpg", {":/sa/icons/panel.svg", ""}},
    };
    // The keys above must be lower case without outer blanks, because the name is brought to that
    // form first: " PRINTER8.ICO " finds "printer8.ico".
    auto found = names.find(QString::fromStdString(suiteName).trimmed().toLower());
    return found == names.end() ? IconName{} : found->second;
}

QIcon suiteIcon(const std::string& suiteName) {
    IconName name = iconName(suiteName);
    if (name.resource.isEmpty())
        return {};
    // Serves as the whole answer when there is no theme name, and otherwise as the fall-back given
    // to fromTheme.
    QIcon ours(name.resource);
    return name.theme.isEmpty() ? ours : QIcon::fromTheme(name.theme, ours);
}

QPixmap suitePicture(const std::string& suiteName, QSize size) {
    IconName name = iconName(suiteName);
    if (name.resource.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(name.resource);
    if (!renderer.isValid())
        return {};
    QPixmap picture(size);
    // A new QPixmap has undefined contents, and the drawing need not cover all of it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

}  // namespace sa::gui
