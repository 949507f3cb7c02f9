#pragma once

// A player able to hold the process-wide playback slot. Both requirements run on the GUI thread.
class PlaybackOwning
{
public:
    // Another player has taken the slot: stop now, restoring what this player changed.
    virtual void stopForPlaybackHandoff() = 0;
    // Stop for good.
    virtual void shutdown() = 0;

protected:
    PlaybackOwning() = default;
    PlaybackOwning(const PlaybackOwning &) = delete;
    PlaybackOwning &operator=(const PlaybackOwning &) = delete;
    // The slot never keeps its owner alive: a destroyed owner leaves it reading empty, silently.
    virtual ~PlaybackOwning();
};

// The one process-wide slot naming the player that currently owns playback. GUI thread only,
// so no lock.
namespace PlaybackOwnership {

// Makes `owner` the owner; a different previous owner is told to stop first, while the slot
// still names it, so its own teardown finds itself the owner and restores what it changed.
void acquire(PlaybackOwning *owner);
// True only when the slot names exactly this object.
bool owns(const PlaybackOwning *owner);
// Empties the slot only if it names `owner`, so a player that lost the slot never clears its successor.
void release(const PlaybackOwning *owner);
// Shuts the owner down and empties the slot.
void stopCurrent();

} // namespace PlaybackOwnership
