#include "gui/page_preview.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace sa::gui {
namespace {

constexpr double kZoomStep = 1.25;
constexpr double kSmallest = 0.1;
constexpr double kLargest = 8.0;

// The picture's viewport, sized for a whole page on most screens.
class PageArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    std::function<void()> onResize;

    QSize page{820, 1000};  // the first page's size, as drawn

    // The whole first page, on no more than most of the screen.
    QSize sizeHint() const override {
        QSize wanted = page + QSize(24, 24);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            wanted = wanted.boundedTo(screen->availableGeometry().size() * 0.8);
        return wanted;
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

class PagePreview : public QWidget {
  public:
    PagePreview(std::vector<std::string> pages, QWidget* parent)
        : QWidget(parent), pages_(std::move(pages)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout;
        layout->addLayout(bar);
        first_ = tool(bar, "PreviewFirst", QStyle::SP_MediaSkipBackward, "First page",
                      [this] { go(0); });
        previous_ = tool(bar, "PreviewPrevious", QStyle::SP_MediaSeekBackward, "Previous page",
                         [this] { go(index_ - 1); });
        number_ = new QLabel(this);
        number_->setObjectName(QStringLiteral("PreviewPageNumber"));
        number_->setAlignment(Qt::AlignCenter);
        number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance(
            QStringLiteral("Page %1 of %1").arg(pages_.size()) + QStringLiteral("00")));
        bar->addWidget(number_);
        next_ = tool(bar, "PreviewNext", QStyle::SP_MediaSeekForward, "Next page",
                     [this] { go(index_ + 1); });
        last_ = tool(bar, "PreviewLast", QStyle::SP_MediaSkipForward, "Last page",
                     [this] { go(static_cast<int>(pages_.size()) - 1); });
        bar->addStretch();
        tool(bar, "PreviewZoomOut", "Zoom Out", "Smaller (Ctrl+-)",
             [this] { zoom(1 / kZoomStep); });
        tool(bar, "PreviewZoomIn", "Zoom In", "Larger (Ctrl++)", [this] { zoom(kZoomStep); });
        tool(bar, "PreviewFit", "Fit", "The whole page in the window", [this] { fit(); });

        area_ = new PageArea(this);
        area_->setAlignment(Qt::AlignCenter);
        area_->setBackgroundRole(QPalette::Dark);
        page_ = new QLabel(area_);
        page_->setObjectName(QStringLiteral("PreviewPage"));
        page_->setScaledContents(true);
        area_->setWidget(page_);
        area_->onResize = [this] {
            if (fitting_)
                render();
        };
        layout->addWidget(area_, 1);
        if (!pages_.empty()) {
            const QPixmap first(QString::fromStdString(pages_.front()));
            if (!first.isNull())
                area_->page = first.size();
        }

        shortcut(QKeySequence::MoveToNextPage, [this] { go(index_ + 1); });
        shortcut(QKeySequence::MoveToPreviousPage, [this] { go(index_ - 1); });
        shortcut(QKeySequence(Qt::Key_Home), [this] { go(0); });
        shortcut(QKeySequence(Qt::Key_End), [this] { go(static_cast<int>(pages_.size()) - 1); });
        shortcut(QKeySequence::ZoomIn, [this] { zoom(kZoomStep); });
        shortcut(QKeySequence::ZoomOut, [this] { zoom(1 / kZoomStep); });
        go(0);
    }

  private:
    QToolButton* tool(QHBoxLayout* bar, const char* name, QStyle::StandardPixmap icon,
                      const char* tip, const std::function<void()>& pressed) {
        QToolButton* button = tool(bar, name, tip, tip, pressed);
        button->setIcon(style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return button;
    }

    QToolButton* tool(QHBoxLayout* bar, const char* name, const char* text, const char* tip,
                      const std::function<void()>& pressed) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromLatin1(text));
        button->setToolTip(QString::fromLatin1(tip));
        button->setAutoRaise(true);
        QObject::connect(button, &QToolButton::clicked, this, pressed);
        bar->addWidget(button);
        return button;
    }

    void shortcut(const QKeySequence& keys, const std::function<void()>& pressed) {
        auto* key = new QShortcut(keys, this);
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, this, pressed);
    }

    void go(int index) {
        const int count = static_cast<int>(pages_.size());
        if (count == 0) {
            number_->setText(QStringLiteral("No pages"));
            for (QToolButton* b : {first_, previous_, next_, last_})
                b->setEnabled(false);
            return;
        }
        index = std::clamp(index, 0, count - 1);
        if (index != index_ || picture_.isNull()) {
            index_ = index;
            picture_ = QPixmap(QString::fromStdString(pages_[static_cast<std::size_t>(index)]));
        }
        number_->setText(QStringLiteral("Page %1 of %2").arg(index_ + 1).arg(count));
        first_->setEnabled(index_ > 0);
        previous_->setEnabled(index_ > 0);
        next_->setEnabled(index_ + 1 < count);
        last_->setEnabled(index_ + 1 < count);
        render();
        area_->verticalScrollBar()->setValue(0);
    }

    // The scale at which the whole page fits the viewport.
    double fitScale() const {
        if (picture_.isNull())
            return 1;
        const QSize room = area_->viewport()->size() - QSize(8, 8);
        return std::max(kSmallest, std::min(room.width() / double(picture_.width()),
                                            room.height() / double(picture_.height())));
    }

    void render() {
        if (pages_.empty())
            return;
        if (picture_.isNull()) {
            page_->setText(QStringLiteral("This page cannot be shown."));
            page_->adjustSize();
            return;
        }
        if (fitting_)
            scale_ = fitScale();
        page_->setPixmap(picture_);
        page_->resize(static_cast<int>(std::lround(picture_.width() * scale_)),
                      static_cast<int>(std::lround(picture_.height() * scale_)));
    }

    void zoom(double factor) {
        fitting_ = false;
        scale_ = std::clamp(scale_ * factor, kSmallest, kLargest);
        render();
    }

    void fit() {
        fitting_ = true;
        render();
    }

    std::vector<std::string> pages_;
    int index_ = -1;
    QPixmap picture_;
    double scale_ = 1;
    bool fitting_ = true;
    QToolButton *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* page_ = nullptr;
    PageArea* area_ = nullptr;
};

}  // namespace

QWidget* pagePreview(const window::Control& pages, QWidget* parent) {
    return new PagePreview(pages.pages, parent);
}

}  // namespace sa::gui
