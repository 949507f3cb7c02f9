#pragma once

#include "Playback/Engine.h"

#include <chrono>
#include <memory>

struct libvlc_instance_t;

// The playback engine on libVLC 3. libVLC's states, buffering percentages, track lists and seeks
// are turned into the roles of Engine; video comes through libVLC's memory callbacks into a
// VideoSurface. Its callbacks never call back into libVLC: they copy and post to the GUI thread.
class LibVlcEngine : public Engine
{
public:
    // `extraInstanceOptions` are added to every instance (tests pass "--aout=adummy").
    explicit LibVlcEngine(QStringList extraInstanceOptions = {});
    ~LibVlcEngine() override;

    // The program's engine, one per process.
    static std::shared_ptr<LibVlcEngine> shared();

    std::unique_ptr<EngineMedia> makeMedia(const WebURL &url) override;
    std::unique_ptr<EnginePlayer> makePlayer(const QStringList &instanceOptions) override;

    // A jump completes with the next time change libVLC reports, or after this long at most.
    void setJumpCompletionBound(std::chrono::milliseconds bound) { m_jumpCompletionBound = bound; }

private:
    std::shared_ptr<libvlc_instance_t> instance(const QStringList &options);

    QStringList m_extraOptions;
    std::chrono::milliseconds m_jumpCompletionBound{1000};
};
