/*
 * Maps reading direction to fixed sides: left-to-right puts the channel shelf left and the video
 * right, and right-to-left swaps them.
 */
#include "Screens/Player/PlayerPanePlacement.h"

namespace PlayerPanePlacement {

HorizontalEdge channelEdge(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? HorizontalEdge::Trailing : HorizontalEdge::Leading;
}

HorizontalEdge videoEdge(Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? HorizontalEdge::Leading : HorizontalEdge::Trailing;
}

} // namespace PlayerPanePlacement
