#pragma once
// How a task panel's controls look on the desktop: a group's header is a
// full-width bar with an arrow that shows whether the group is open; a task
// is a flat button with its icon, its text beside it and its tip.
#include <functional>

#include "platform/window/description.h"

class QWidget;

namespace sa::gui {

// `clicked` queues the control's Accepted event.
QWidget* taskHeader(const window::Control& header, QWidget* parent,
                    const std::function<void()>& clicked);
QWidget* taskButton(const window::Control& task, QWidget* parent,
                    const std::function<void()>& clicked);

// A picture behind a window's controls ("Panel.jpg"), scaled to it.
void setBackground(QWidget* window, const std::string& picture);

}  // namespace sa::gui
