#pragma once
// The icons and pictures that window descriptions name as the suite did
// ("CANCEL.ICO", "Printer8.ico", "Panel.jpg"), drawn for this program as
// one SVG set. A name matches in any case; where a freedesktop icon name
// means the same, the user's icon theme is asked first and ours is the
// fall-back.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <string>

namespace sa::gui {

struct IconName {
    QString resource;  // ours: ":/sa/icons/cancel.svg"
    QString theme;     // the freedesktop name, "" when none fits
};

// Empty resource for a name we do not know.
IconName iconName(const std::string& suiteName);
// A null icon for a name we do not know.
QIcon suiteIcon(const std::string& suiteName);
// A picture drawn at `size` ("Panel.jpg" behind a window); null when unknown.
QPixmap suitePicture(const std::string& suiteName, QSize size);

}  // namespace sa::gui
