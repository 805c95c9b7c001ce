#pragma once
// How a preview's pages look on the desktop: one page at a time in a
// scrolling view, a bar to go to the first, previous, next and last page
// ("Page 2 of 14"), and to zoom in, out or to fit the whole page in the
// window. Page Up / Page Down, Home / End, Ctrl++ / Ctrl+- do the same.
// Only the page shown is drawn, from the PDF, at the scale it is shown at.
//
// Object names, for tests: "PreviewFirst", "PreviewPrevious", "PreviewNext",
// "PreviewLast", "PreviewZoomIn", "PreviewZoomOut", "PreviewFit" (buttons),
// "PreviewPageNumber" (the "Page n of N" text), "PreviewPage" (the picture).
#include "platform/window/description.h"

class QWidget;

namespace sa::gui {

QWidget* pagePreview(const window::Control& pages, QWidget* parent);

}  // namespace sa::gui
