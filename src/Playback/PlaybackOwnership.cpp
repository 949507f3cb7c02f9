/*
 * Holds one static pointer naming the current playback owner, read and written only through
 * slot(); a destroyed owner clears it only while it is still the one named.
 */
#include "Playback/PlaybackOwnership.h"

namespace {

PlaybackOwning *&slot()
{
    static PlaybackOwning *current = nullptr;
    return current;
}

} // namespace

PlaybackOwning::~PlaybackOwning()
{
    if (slot() == this)
        slot() = nullptr;
}

namespace PlaybackOwnership {

void acquire(PlaybackOwning *owner)
{
    PlaybackOwning *previous = slot();
    // Acquiring again with the owner already named stops nothing and only rewrites the slot.
    if (previous && previous != owner)
        previous->stopForPlaybackHandoff();
    slot() = owner;
}

bool owns(const PlaybackOwning *owner)
{
    return owner && slot() == owner;
}

void release(const PlaybackOwning *owner)
{
    if (owns(owner))
        slot() = nullptr;
}

void stopCurrent()
{
    if (PlaybackOwning *current = slot())
        current->shutdown();
    slot() = nullptr;
}

} // namespace PlaybackOwnership
