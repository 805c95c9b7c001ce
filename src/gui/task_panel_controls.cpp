/*
 * Builds the header bars and task buttons of a panel as Qt tool buttons and paints a picture
 * behind a window. Both builders take a control description and a callback, and a click does its
 * work through that callback. The background needs no further calls: an object attached to the
 * window redraws it at each resize.
 */
#include "gui/task_panel_controls.h"

#include <QEvent>

#include <QPalette>
#include <QToolButton>
#include <algorithm>

#include "gui/icons.h"

namespace sa::gui {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Keeps a window's background picture the window's size.
class BackgroundFit : public QObject {
  public:
    // The window is also the QObject parent, so Qt deletes this object along with it. The first
    // fit happens here, without waiting for a resize.
    BackgroundFit(QWidget* window, std::string picture)
        : QObject(window), window_(window), picture_(std::move(picture)) {
        window->installEventFilter(this);
        fit();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize)
            fit();
        // The resize is only observed; the base class answers false, so the window still handles
        // the event itself.
        return QObject::eventFilter(watched, event);
    }

  private:
    void fit() {
        // The picture is asked for afresh at the current size. A null pixmap leaves the palette as
        // it was.
        QPixmap drawn = suitePicture(picture_, window_->size());
        if (drawn.isNull())
            return;
        QPalette palette = window_->palette();
        palette.setBrush(QPalette::Window, drawn);
        window_->setPalette(palette);
        // Qt does not fill a child widget's background from its palette unless this is set.
        window_->setAutoFillBackground(true);
    }
    QWidget* window_;
    std::string picture_;
};

}  // namespace

// The parent's minimum width is only ever raised: 0 becomes 260, while 300 stays 300.
QWidget* taskHeader(const window::Control& header, QWidget* parent,
                    const std::function<void()>& clicked) {
    // Wide enough for every task's text and the caption.
    parent->setMinimumWidth(std::max(parent->minimumWidth(), 260));
    auto* bar = new QToolButton(parent);
    bar->setText(qs(header.text));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setArrowType(Qt::DownArrow);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->setAutoRaise(true);
    QFont bold = bar->font();
    bold.setBold(true);
    bar->setFont(bold);
    // The bar is the connection's context, so the captured pointer is not used after the bar is
    // gone. The callback is copied because the reference ends with this call.
    QObject::connect(bar, &QToolButton::clicked, bar, [bar, clicked] {
        // The procedure hides or shows the tasks; the arrow follows at once.
        bar->setArrowType(bar->arrowType() == Qt::DownArrow ? Qt::RightArrow : Qt::DownArrow);
        clicked();
    });
    return bar;
}

QWidget* taskButton(const window::Control& task, QWidget* parent,
                    const std::function<void()>& clicked) {
    auto* button = new QToolButton(parent);
    button->setText(qs(window::plain(task.text)));
    button->setIcon(suiteIcon(task.icon));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 16px; }"));
    if (!task.tip.empty())
        button->setToolTip(qs(task.tip));
    QObject::connect(button, &QToolButton::clicked, button, [clicked] { clicked(); });
    return button;
}

void setBackground(QWidget* window, const std::string& picture) {
    if (!picture.empty() && !iconName(picture).resource.isEmpty())
        new BackgroundFit(window, picture);
}

}  // namespace sa::gui
