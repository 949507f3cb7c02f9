#pragma once

#include "Playback/Engine.h"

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

private:
    std::shared_ptr<libvlc_instance_t> instance(const QStringList &options);

    QStringList m_extraOptions;
};
