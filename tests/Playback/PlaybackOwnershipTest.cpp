/*
 * Tests the single global playback slot through PlaybackOwnership's static acquire, owns, release
 * and stopCurrent. A second acquire hands the slot over by calling the previous owner's
 * stopForPlaybackHandoff while that owner still holds it, release clears the slot only for its
 * current holder, and stopCurrent shuts the holder down once. RecordingOwner writes each notice
 * into the test's log, so a test can compare the exact sequence, and TearDown empties the slot so
 * no owner carries over into the next test.
 */
#include "Playback/PlaybackOwnership.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A player that records what the slot told it, and behaves like a real one: its teardown releases
// the slot while it still owns it.
class RecordingOwner : public PlaybackOwning
{
public:
    explicit RecordingOwner(std::vector<std::string> *log, std::string name) : m_log(log), m_name(std::move(name)) { }

    void stopForPlaybackHandoff() override
    {
        // The owns flag in the log shows when the handoff runs: "owns=yes" means acquire notified
        // the old owner before moving the slot to the new one.
        m_log->push_back(m_name + ":handoff owns=" + (PlaybackOwnership::owns(this) ? "yes" : "no"));
        PlaybackOwnership::release(this);
    }
    void shutdown() override
    {
        m_log->push_back(m_name + ":shutdown");
        PlaybackOwnership::release(this);
    }

private:
    std::vector<std::string> *m_log;
    std::string m_name;
};

class PlaybackOwnershipTest : public ::testing::Test
{
protected:
    void TearDown() override { PlaybackOwnership::stopCurrent(); }
    std::vector<std::string> log;
};

TEST_F(PlaybackOwnershipTest, AcquireHandsOffTheSlotWhileThePreviousOwnerStillHoldsIt)
{
    RecordingOwner phone(&log, "phone"), car(&log, "car");
    PlaybackOwnership::acquire(&phone);
    PlaybackOwnership::acquire(&phone);
    EXPECT_TRUE(log.empty()) << "re-acquiring by the owner stops nobody";
    EXPECT_TRUE(PlaybackOwnership::owns(&phone));

    PlaybackOwnership::acquire(&car);
    EXPECT_EQ(log, std::vector<std::string>{"phone:handoff owns=yes"});
    EXPECT_TRUE(PlaybackOwnership::owns(&car));
    EXPECT_FALSE(PlaybackOwnership::owns(&phone));

    PlaybackOwnership::release(&phone);
    EXPECT_TRUE(PlaybackOwnership::owns(&car)) << "a former owner cannot clear its successor";
    PlaybackOwnership::release(&car);
    EXPECT_FALSE(PlaybackOwnership::owns(&car));
    EXPECT_FALSE(PlaybackOwnership::owns(nullptr));
}

TEST_F(PlaybackOwnershipTest, StopCurrentShutsTheOwnerDownOnceAndEmptiesTheSlot)
{
    PlaybackOwnership::stopCurrent();
    EXPECT_TRUE(log.empty());

    // An owner whose shutdown forgets to release still leaves the slot empty.
    struct Forgetful : PlaybackOwning
    {
        int shutdowns = 0;
        void stopForPlaybackHandoff() override { }
        void shutdown() override { ++shutdowns; }
    } owner;
    PlaybackOwnership::acquire(&owner);
    // Forgetful never releases, so stopCurrent itself has to clear the slot; the second
    // stopCurrent below then finds it empty and shuts nobody down again.
    PlaybackOwnership::stopCurrent();
    EXPECT_EQ(owner.shutdowns, 1);
    EXPECT_FALSE(PlaybackOwnership::owns(&owner));
    PlaybackOwnership::stopCurrent();
    EXPECT_EQ(owner.shutdowns, 1);
}

TEST_F(PlaybackOwnershipTest, ADestroyedOwnerLeavesTheSlotEmptyWithoutNotice)
{
    RecordingOwner next(&log, "next");
    auto gone = std::make_unique<RecordingOwner>(&log, "gone");
    PlaybackOwnership::acquire(gone.get());
    const PlaybackOwning *address = gone.get();
    // Destroying the owner is expected to empty the slot by itself; acquiring for next must then
    // call nothing on the freed object, which the empty log confirms.
    gone.reset();
    EXPECT_FALSE(PlaybackOwnership::owns(address));
    PlaybackOwnership::acquire(&next);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(PlaybackOwnership::owns(&next));
}

} // namespace
