#pragma once

class QAbstractButton;
class QWidget;

// What assistive technology is told about controls whose Qt widget says something else: a
// checkable button announces itself as a check box, which a tab or a disclosure is not, and an
// image label reaches the screen reader even when it only decorates. Each call marks one widget
// for good; mark a widget right after making it, before assistive technology has asked about it.
// GUI thread only.
namespace AccessibleRoles {

// A page tab, "selected" while the button is checked; its one action presses it.
void markAsTab(QAbstractButton *button);
// The row of tabs holding the buttons marked as tabs.
void markAsTabList(QWidget *container);
// A button that shows or hides content of its own: "expandable", and "expanded" while checked.
void markAsDisclosure(QAbstractButton *button);
// A picture that only decorates what stands beside it: left out of what a screen reader reads.
void markAsDecorative(QWidget *widget);

} // namespace AccessibleRoles
