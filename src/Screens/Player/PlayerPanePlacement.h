#pragma once

#include <Qt>

// A side of the player window. The arrangement places panes in fixed, left-to-right coordinates:
// leading is the left side and trailing the right one, whatever the reading direction.
enum class HorizontalEdge { Leading, Trailing };

// Where the player's two panes go: the channel shelf on the side where reading starts, the video on
// the other.
namespace PlayerPanePlacement {

HorizontalEdge channelEdge(Qt::LayoutDirection direction);
HorizontalEdge videoEdge(Qt::LayoutDirection direction);

} // namespace PlayerPanePlacement
