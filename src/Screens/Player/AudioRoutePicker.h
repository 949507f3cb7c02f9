#pragma once

#include "Screens/Player/PlayerButton.h"

class QMenu;
class VLCPlaybackController;

// The player's audio output choice (the phone's route picker): a 44 by 44 button whose menu lists
// the devices of libVLC's current audio output and moves the playing stream to the one chosen. It is
// drawn in the accent while the user's choice is not the default device; where libVLC lists no
// devices the menu holds one entry, the default output.
class AudioRoutePicker : public PlayerButton
{
    Q_OBJECT

public:
    AudioRoutePicker(VLCPlaybackController &playback, QWidget *parent = nullptr);

    // Reads the devices again; the menu does it each time it opens.
    void rebuildMenu();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    VLCPlaybackController &m_playback;
    QMenu *m_menu = nullptr;
};
