/*
 * Shows a PDF one page at a time, with buttons and shortcuts for turning pages and zooming. All of
 * these end in render, which draws the page at index_ afresh from the document. The scale has two
 * modes: while fitting_ is set, each render works it out from the viewport, so resizing the window
 * redraws the page; zoom leaves that mode and fit returns to it. A document that cannot be opened
 * still gets its page count and buttons, with a message in place of each page.
 */
#include "gui/page_preview.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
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

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sa::gui {
namespace {

// Zooming in and then out returns to the same scale, unless a limit below cut one of the steps
// short.
constexpr double kZoomStep = 1.25;
// Pixels per point (1/72 inch): 96 dpi is 4/3.
constexpr double kScreenScale = 96.0 / 72.0;
// Limits of scale_ in pixels per point, for zooming and fitting alike.
constexpr double kSmallest = 0.1;
constexpr double kLargest = 8.0;

// The picture's viewport, sized for a whole page on most screens.
class PageArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    // Empty until the owner sets it, so resizeEvent tests it before the call.
    std::function<void()> onResize;

    // The default stands when the first page's size cannot be read.
    QSize page{820, 1000};  // the first page's size at 96 dpi

    // The whole first page, on no more than most of the screen.
    QSize sizeHint() const override {
        // An A4 page of 595 x 842 points is 793 x 1123 pixels at 96 dpi and 817 x 1147 with the
        // margin. Width and height are bounded separately: a screen with 1920 x 1080 available
        // gives 817 x 864.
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
    // The order matters: count_ is settled before the page label is measured, and the label,
    // buttons, area and picture all exist before go(0) uses them. count serves only when the
    // document cannot be used.
    PagePreview(const std::string& pdf, int count, QWidget* parent)
        : QWidget(parent), document_(Poppler::Document::load(QString::fromStdString(pdf))) {
        if (document_ && !document_->isLocked()) {
            document_->setRenderHint(Poppler::Document::Antialiasing);
            document_->setRenderHint(Poppler::Document::TextAntialiasing);
            count_ = document_->numPages();
        } else {
            // A locked document is dropped like one that failed to load, so a null document_ is
            // the single sign that nothing can be drawn.
            document_.reset();
            count_ = count;  // each says it cannot be shown
        }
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
        // Both %1 take the page count, so the label is measured at its widest, plus two digits to
        // spare; the buttons beside it then stay in place as the number changes.
        number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance(
            QStringLiteral("Page %1 of %1").arg(count_) + QStringLiteral("00")));
        bar->addWidget(number_);
        next_ = tool(bar, "PreviewNext", QStyle::SP_MediaSeekForward, "Next page",
                     [this] { go(index_ + 1); });
        last_ = tool(bar, "PreviewLast", QStyle::SP_MediaSkipForward, "Last page",
                     [this] { go(count_ - 1); });
        bar->addStretch();
        tool(bar, "PreviewZoomOut", "Zoom Out", "Smaller (Ctrl+-)",
             [this] { zoom(1 / kZoomStep); });
        tool(bar, "PreviewZoomIn", "Zoom In", "Larger (Ctrl++)", [this] { zoom(kZoomStep); });
        tool(bar, "PreviewFit", "Fit", "The whole page in the window", [this] { fit(); });

        area_ = new PageArea(this);
        area_->setAlignment(Qt::AlignCenter);
        area_->setBackgroundRole(QPalette::Dark);
        picture_ = new QLabel(area_);
        picture_->setObjectName(QStringLiteral("PreviewPage"));
        area_->setWidget(picture_);
        // Set only after picture_ exists, since render writes to it. At a zoom chosen by the user
        // a resize changes nothing in the picture.
        area_->onResize = [this] {
            if (fitting_)
                render();
        };
        layout->addWidget(area_, 1);
        if (count_ > 0) {
            const QSizeF points = pointSize(0);
            // Has to be known before the layout first asks for the size hint, as nothing announces
            // the change afterwards.
            if (!points.isEmpty())
                area_->page = (points * kScreenScale).toSize();
        }

        // Turning past either end is harmless, because go clamps the index.
        shortcut(QKeySequence::MoveToNextPage, [this] { go(index_ + 1); });
        shortcut(QKeySequence::MoveToPreviousPage, [this] { go(index_ - 1); });
        shortcut(QKeySequence(Qt::Key_Home), [this] { go(0); });
        shortcut(QKeySequence(Qt::Key_End), [this] { go(count_ - 1); });
        shortcut(QKeySequence::ZoomIn, [this] { zoom(kZoomStep); });
        shortcut(QKeySequence::ZoomOut, [this] { zoom(1 / kZoomStep); });
        go(0);
    }

  private:
    QToolButton* tool(QHBoxLayout* bar, const char* name, QStyle::StandardPixmap icon,
                      const char* tip, const std::function<void()>& pressed) {
        // The tip also becomes the button's text, which is not displayed in the icon-only style.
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
        // The keys work wherever the focus is within the window, not just in this widget.
        key->setContext(Qt::WindowShortcut);
        QObject::connect(key, &QShortcut::activated, this, pressed);
    }

    // A page's size in points; empty when it cannot be read.
    QSizeF pointSize(int index) const {
        if (!document_)
            return {};
        std::unique_ptr<Poppler::Page> page = document_->page(index);
        return page ? page->pageSizeF() : QSizeF();
    }

    void go(int index) {
        // Must come before the clamp, whose upper bound would be -1 and so below its lower one.
        if (count_ == 0) {
            number_->setText(QStringLiteral("No pages"));
            for (QToolButton* b : {first_, previous_, next_, last_})
                b->setEnabled(false);
            return;
        }
        index = std::clamp(index, 0, count_ - 1);
        index_ = index;
        number_->setText(QStringLiteral("Page %1 of %2").arg(index_ + 1).arg(count_));
        first_->setEnabled(index_ > 0);
        previous_->setEnabled(index_ > 0);
        next_->setEnabled(index_ + 1 < count_);
        last_->setEnabled(index_ + 1 < count_);
        render();
        // A new page starts at its top, even if the one before was scrolled down.
        area_->verticalScrollBar()->setValue(0);
    }

    // Pixels per point at which the whole page fits the viewport.
    double fitScale(const QSizeF& points) const {
        // The 8 pixels kept free let a fitted page stay clear of scroll bars, which would shrink
        // the viewport again. With room for 795 x 1000, an A4 page gives 1.34 across and 1.19
        // down, and the smaller is taken. points must not be empty, as it is divided by; render
        // checks that first.
        const QSize room = area_->viewport()->size() - QSize(8, 8);
        return std::clamp(std::min(room.width() / points.width(), room.height() / points.height()),
                          kSmallest, kLargest);
    }

    // The page shown, drawn from the PDF at the scale asked for: sharp at
    // every zoom.
    void render() {
        if (count_ == 0)
            return;
        const QSizeF points = pointSize(index_);
        std::unique_ptr<Poppler::Page> page =
            document_ ? document_->page(index_) : std::unique_ptr<Poppler::Page>();
        if (!page || points.isEmpty()) {
            picture_->setText(QStringLiteral("This page cannot be shown."));
            // The scroll area does not size its widget, so the label has to be fitted to the
            // message here.
            picture_->adjustSize();
            return;
        }
        // The result is kept in scale_, so a later zoom starts from the size on the screen.
        if (fitting_)
            scale_ = fitScale(points);
        const qreal ratio = devicePixelRatioF();
        // The page is drawn in device pixels: at 4/3 pixels per point on a display with ratio 2
        // that is 192 dpi. Setting the ratio on the image below brings it back to its 96 dpi size,
        // with twice the detail.
        const double dpi = 72 * scale_ * ratio;
        QImage image = page->renderToImage(dpi, dpi);
        if (image.isNull()) {
            picture_->setText(QStringLiteral("This page cannot be shown."));
            picture_->adjustSize();
            return;
        }
        image.setDevicePixelRatio(ratio);
        picture_->setPixmap(QPixmap::fromImage(image));
        picture_->resize((points * scale_).toSize());
    }

    void zoom(double factor) {
        // Without this the next render would replace the new scale with the fitted one.
        fitting_ = false;
        // From 7 a step in would give 8.75 and is held at 8; a step out from there gives 6.4.
        scale_ = std::clamp(scale_ * factor, kSmallest, kLargest);
        render();
    }

    void fit() {
        fitting_ = true;
        render();
    }

    // Null when the PDF could not be loaded or is locked; pointSize and render test for it.
    std::unique_ptr<Poppler::Document> document_;
    int count_ = 0;
    int index_ = 0;
    double scale_ = kScreenScale;  // pixels per point
    // True from the start, so the first page opens whole.
    bool fitting_ = true;
    QToolButton *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* picture_ = nullptr;
    PageArea* area_ = nullptr;
};

}  // namespace

QWidget* pagePreview(const window::Control& pages, QWidget* parent) {
    return new PagePreview(pages.document, pages.pageCount, parent);
}

}  // namespace sa::gui
