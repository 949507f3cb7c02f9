/*
 * Builds the bottom of the player's chrome: a seek slider with elapsed and total time, the
 * 15-second jumps and play or pause, and a row with a live badge, mute, volume, an options menu
 * and a tracks menu, over a gradient that darkens downward. Controls forward to the PlayerScreen,
 * or straight to the playback controller for track choices, and render reads the controller back
 * to draw state. Values written in render are set with the slider's signals blocked, so drawing
 * never seeks or changes the volume. The menus are rebuilt only when what they show changes, and
 * setSize switches compact and narrow layouts.
 */
#include "Screens/Player/PlayerTransport.h"

#include "Localization/L10n.h"
#include "Look/AccessibleRoles.h"
#include "Look/Symbols.h"
#include "Look/Theme.h"
#include "Screens/Player/PlayerButton.h"
#include "Screens/Player/PlayerChrome.h"
#include "Screens/Player/PlayerScreen.h"
#include "Screens/Player/PlayerSeekSlider.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

namespace {

int symbolSize()
{
    // Symbols are 2 pixels larger than the Title2 text size.
    return Theme::pixelSize(Theme::TextStyle::Title2) + 2;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Whether a track's title only names its language, in any of the ways a media's author writes it.
bool namesLanguageOnly(const QString &title, const QString &code, const QString &shownName)
{
    // Only the primary subtag counts: "en-US" and "pt_BR" both become "en" and "pt".
    const QLocale language(QLocale::codeToLanguage(code.section(u'-', 0, 0).section(u'_', 0, 0)));
    // The title is compared, ignoring case, with the shown name, the language's own name and its
    // English name.
    for (const QString &name :
         {shownName, language.nativeLanguageName(), QLocale::languageToString(language.language())})
        if (title.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What the menu calls each track: its language named in the interface language, with the media's
// title where that says more; the engine's own description where the media gives no language.
// Tracks that would read alike are numbered, so each stays a choice of its own.
QStringList trackLabels(const QList<VLCPlaybackTrack> &tracks)
{
    // The first pass builds each label; the second numbers the ones that repeat.
    QStringList labels;
    for (const VLCPlaybackTrack &track : tracks) {
        const QString language = L10n::languageName(track.language);
        // Without a known language the engine's own description stands alone.
        QString label = language.isEmpty() ? track.name : language;
        // The title is added only where it says more: a track in Italian titled "Commento" reads
        // "Italiano · Commento", while one titled "Italian" keeps just the language.
        if (!language.isEmpty() && !track.title.isEmpty() && !namesLanguageOnly(track.title, track.language, language))
            label += QStringLiteral(" · ") + track.title;
        labels << label;
    }
    QHash<QString, int> seen;
    const QStringList plain = labels;
    for (qsizetype index = 0; index < labels.size(); ++index) {
        // Counting in the untouched copy numbers each repeated label from 1 in list order: two
        // "English" tracks become "English (1)" and "English (2)"; single labels stay as they are.
        if (plain.count(plain.at(index)) > 1)
            labels[index] = QStringLiteral("%1 (%2)").arg(plain.at(index), L10n::number(++seen[plain.at(index)]));
    }
    return labels;
}

} // namespace

PlayerTransport::PlayerTransport(PlayerScreen &screen, QWidget *parent)
    : QWidget(parent), m_screen(screen), m_playback(screen.playback())
{
    setObjectName(QStringLiteral("player.transport"));
    // Media controls and their time line read left to right in every language.
    setLayoutDirection(Qt::LeftToRight);

    m_slider = new PlayerSeekSlider(this);
    m_slider->setObjectName(QStringLiteral("player.seek"));
    // The slider runs from 0 to kSliderSteps and stands for a fraction of the length; a page is a
    // tenth of it.
    m_slider->setRange(0, kSliderSteps);
    m_slider->setPageStep(kSliderSteps / 10);
    // A drag is one seek edit on the screen: the press begins it, each move sets the fraction, and
    // the release ends it with one seek.
    connect(m_slider, &QAbstractSlider::sliderPressed, &m_screen, &PlayerScreen::beginSeeking);
    connect(m_slider, &QAbstractSlider::sliderMoved, this,
            [this](int value) { m_screen.setSeekPosition(double(value) / kSliderSteps); });
    connect(m_slider, &QAbstractSlider::sliderReleased, &m_screen, &PlayerScreen::endSeeking);
    // Value changes that are not drags, from keys or assistive technology, go through
    // sliderValueChanged.
    connect(m_slider, &QAbstractSlider::valueChanged, this, &PlayerTransport::sliderValueChanged);

    m_elapsed = new QLabel(this);
    m_elapsed->setObjectName(QStringLiteral("player.elapsed"));
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("player.duration"));
    for (QLabel *label : {m_elapsed, m_duration}) {
        // Monospaced digits keep the time labels from changing width as the seconds tick.
        label->setFont(Theme::monospacedDigits(Theme::font(Theme::TextStyle::Caption)));
        setTextColor(label, QColor(255, 255, 255, 179));
    }
    auto *timeRow = new QHBoxLayout;
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->addWidget(m_elapsed);
    timeRow->addStretch(1);
    timeRow->addWidget(m_duration);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("player.notice"));
    m_notice->setFont(Theme::font(Theme::TextStyle::Footnote, QFont::DemiBold));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignHCenter);
    setTextColor(m_notice, Qt::white);
    // The notice stays hidden until the controller publishes one.
    m_notice->hide();

    m_seekBlock = new QWidget(this);
    auto *seekLayout = new QVBoxLayout(m_seekBlock);
    seekLayout->setContentsMargins(0, 0, 0, 0);
    seekLayout->setSpacing(4);
    // The slider and its time row live in one block, so render hides them together for a stream
    // that cannot seek.
    m_slider->setParent(m_seekBlock);
    seekLayout->addWidget(m_slider);
    seekLayout->addLayout(timeRow);

    m_transportButtons = new QWidget(this);
    m_back = new PlayerButton(44, m_transportButtons);
    m_back->setObjectName(QStringLiteral("player.back15"));
    m_back->setSymbol(Symbols::name("gobackward.15"), Qt::white, symbolSize());
    connect(m_back, &QAbstractButton::clicked, &m_screen, &PlayerScreen::jumpBackward);
    m_playPause = new PlayerButton(58, m_transportButtons);
    m_playPause->setObjectName(QStringLiteral("player.playPause"));
    connect(m_playPause, &QAbstractButton::clicked, &m_screen, &PlayerScreen::togglePlayback);
    m_forward = new PlayerButton(44, m_transportButtons);
    m_forward->setObjectName(QStringLiteral("player.forward15"));
    m_forward->setSymbol(Symbols::name("goforward.15"), Qt::white, symbolSize());
    connect(m_forward, &QAbstractButton::clicked, &m_screen, &PlayerScreen::jumpForward);
    auto *buttons = new QHBoxLayout(m_transportButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(14);
    buttons->addWidget(m_back);
    buttons->addWidget(m_playPause);
    buttons->addWidget(m_forward);

    auto *optionsRow = new QWidget(this);
    m_streamBadge = new QWidget(optionsRow);
    m_streamBadge->setObjectName(QStringLiteral("player.streamBadge"));
    m_streamSymbol = new QLabel(m_streamBadge);
    AccessibleRoles::markAsDecorative(m_streamSymbol);
    // The badge's text and its accessible name are the same fixed word, not translated.
    m_streamText = new QLabel(QStringLiteral("STREAM"), m_streamBadge);
    m_streamText->setFont(Theme::font(Theme::TextStyle::Caption2, QFont::Bold));
    setTextColor(m_streamText, PlayerScreen::accent());
    m_streamBadge->setAccessibleName(QStringLiteral("STREAM"));
    auto *badge = new QHBoxLayout(m_streamBadge);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    badge->addWidget(m_streamSymbol);
    badge->addWidget(m_streamText);

    m_mute = new PlayerButton(44, optionsRow);
    m_mute->setObjectName(QStringLiteral("player.mute"));
    connect(m_mute, &QAbstractButton::clicked, &m_screen, &PlayerScreen::toggleMute);
    m_volume = new PlayerSeekSlider(optionsRow);
    m_volume->setObjectName(QStringLiteral("player.volume"));
    m_volume->setRange(0, 100);
    m_volume->setSingleStep(PlayerScreen::kVolumeStep);
    m_volume->setPageStep(4 * PlayerScreen::kVolumeStep);
    m_volume->setFixedWidth(kVolumeSliderWidth);
    // A click leaves the keys with the video, as the buttons do.
    m_volume->setFocusPolicy(Qt::TabFocus);
    // Unlike the seek slider, the volume follows every value change, drags included, so it changes
    // live as the thumb moves.
    connect(m_volume, &QAbstractSlider::valueChanged, &m_screen, &PlayerScreen::setVolume);

    m_options = new PlayerButton(44, optionsRow);
    m_options->setObjectName(QStringLiteral("player.options"));
    m_optionsMenu = new QMenu(m_options);
    m_optionsMenu->setObjectName(QStringLiteral("player.options.menu"));
    m_options->setPopupMenu(m_optionsMenu);

    m_tracks = new PlayerButton(44, optionsRow);
    m_tracks->setObjectName(QStringLiteral("player.tracks"));
    m_tracks->setSymbol(Symbols::name("captions.bubble"), Qt::white, symbolSize());
    m_tracksMenu = new QMenu(m_tracks);
    m_tracksMenu->setObjectName(QStringLiteral("player.tracks.menu"));
    m_tracks->setPopupMenu(m_tracksMenu);

    auto *options = new QHBoxLayout(optionsRow);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(14);
    options->addStretch(1);
    options->addWidget(m_streamBadge);
    options->addWidget(m_mute);
    options->addWidget(m_volume);
    options->addWidget(m_options);
    options->addWidget(m_tracks);

    // A plain box layout, so updateMetrics can turn it from a row into a column.
    m_buttonRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttonRow->addWidget(m_transportButtons);
    m_buttonRow->addWidget(optionsRow, 1);

    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_notice);
    m_layout->addWidget(m_seekBlock);
    m_layout->addLayout(m_buttonRow);
    // Metrics before render, so the first frame already has the right spacing and shown controls.
    updateMetrics();
    render();
}

void PlayerTransport::setSize(bool compact, bool narrow)
{
    // An unchanged size does no relayout.
    if (compact == m_compact && narrow == m_narrow)
        return;
    m_compact = compact;
    m_narrow = narrow;
    updateMetrics();
}

void PlayerTransport::updateMetrics()
{
    // The side margin adds 12, or 24 when not narrow, to the chrome's centring inset.
    const int side = PlayerChrome::centringInset(this) + (m_narrow ? 12 : 24);
    // Compact keeps 8 above and 10 below; otherwise 45 above leaves room under the gradient's
    // faint top.
    m_layout->setContentsMargins(side, m_compact ? 8 : 45, side, m_compact ? 10 : 20);
    m_layout->setSpacing(m_compact ? 6 : 13);
    // Narrow stacks the transport buttons, centred, above the options row.
    m_buttonRow->setDirection(m_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_buttonRow->setSpacing(m_narrow ? 4 : 14);
    m_buttonRow->setAlignment(m_transportButtons, m_narrow ? Qt::AlignHCenter : Qt::Alignment());
    // Narrow always keeps mute and drops the volume slider; otherwise each appears only from its
    // own width on, rechecked on each resize.
    m_mute->setVisible(m_narrow || width() >= kMuteButtonFrom);
    m_volume->setVisible(!m_narrow && width() >= kVolumeSliderFrom);
}

void PlayerTransport::render()
{
    const bool canSeek = m_playback.canSeek();
    const bool playingOrOpening = m_playback.isPlaying() || m_playback.showsLoading();
    // A stream found to be live (or unable to seek) loses its seek controls; a focus on them stays
    // on the player.
    if (!canSeek) {
        for (QWidget *leaving :
             {static_cast<QWidget *>(m_seekBlock), static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_forward)})
            PlayerChrome::keepFocusOutOf(leaving, m_playPause);
    }
    m_seekBlock->setVisible(canSeek);
    m_notice->setText(m_playback.notice());
    // An empty notice hides the label and its space.
    m_notice->setVisible(!m_playback.notice().isEmpty());
    m_back->setVisible(canSeek);
    m_forward->setVisible(canSeek);

    if (canSeek) {
        const double duration = m_playback.duration();
        // Blocked while writing, so setting step and value here cannot reach sliderValueChanged
        // and seek.
        const QSignalBlocker quiet(m_slider);
        // One arrow press moves about 15 seconds: for a 600-second video that is a fortieth of the
        // range, and never less than one step.
        m_slider->setSingleStep(std::max(1, int(std::lround(15.0 / duration * kSliderSteps))));
        // The thumb is left alone during a drag or an edit, so it stays under the pointer rather
        // than jumping back to playback.
        if (!m_screen.isSeeking() && !m_slider->isSliderDown())
            m_slider->setValue(int(std::lround(m_playback.position() * kSliderSteps)));
        // During an edit the elapsed label previews the target: a fraction of 0.25 of 600 seconds
        // reads 2:30.
        const double shown = m_screen.isSeeking() ? m_screen.seekPosition() * duration : m_playback.elapsed();
        m_elapsed->setText(PlayerScreen::timeLabel(shown));
        m_duration->setText(PlayerScreen::timeLabel(duration));
    }
    m_slider->setAccessibleName(L10n::tr(QStringLiteral("Posizione nel video")));
    m_back->setLabel(L10n::tr(QStringLiteral("Indietro di 15 secondi")));
    m_forward->setLabel(L10n::tr(QStringLiteral("Avanti di 15 secondi")));
    // Pause is offered while playing and also while the loading indicator is shown.
    m_playPause->setSymbol(playingOrOpening ? Symbols::name("pause.fill") : Symbols::name("play.fill"), Qt::black,
                           symbolSize(), PlayerScreen::accent());
    m_playPause->setLabel(playingOrOpening ? L10n::tr(QStringLiteral("Pausa"))
                                           : L10n::tr(QStringLiteral("Riprendi riproduzione")));

    // The badge marks a stream that cannot seek and is actually playing.
    m_streamBadge->setVisible(!canSeek && m_playback.phase().kind() == VLCPlaybackPhase::Kind::Playing);
    m_streamSymbol->setPixmap(Symbols::pixmap("dot.radiowaves.left.and.right", PlayerScreen::accent(),
                                              Theme::pixelSize(Theme::TextStyle::Caption2) + 2, devicePixelRatioF()));

    const bool muted = m_playback.isMuted();
    // The slashed speaker shows for muting or a volume of zero; the label follows the muting
    // alone.
    m_mute->setSymbol(muted || m_playback.volume() == 0 ? Symbols::name("speaker.slash.fill")
                                                        : Symbols::name("speaker.wave.2.fill"),
                      Qt::white, symbolSize());
    m_mute->setLabel(muted ? L10n::tr(QStringLiteral("Riattiva l’audio"))
                           : L10n::tr(QStringLiteral("Disattiva l’audio")));
    {
        const QSignalBlocker quiet(m_volume);
        // The volume thumb is left where the user holds it.
        if (!m_volume->isSliderDown())
            m_volume->setValue(m_playback.volume());
    }
    m_volume->setAccessibleName(L10n::tr(QStringLiteral("Volume")));
    m_volume->setToolTip(m_volume->accessibleName());

    const bool audioOnly = m_playback.isAudioOnly();
    m_options->setSymbol(audioOnly ? Symbols::name("headphones.circle.fill") : Symbols::name("ellipsis.circle"),
                         audioOnly ? PlayerScreen::accent() : QColor(Qt::white), symbolSize());
    m_options->setLabel(L10n::tr(QStringLiteral("Opzioni di riproduzione")));
    // Both menus return early unless their state changed.
    renderOptionsMenu();

    m_tracks->setLabel(L10n::tr(QStringLiteral("Audio e sottotitoli")));
    // The tracks button is disabled when the media offers neither audio nor subtitle tracks.
    m_tracks->setEnabled(!m_playback.audioTracks().isEmpty() || !m_playback.subtitleTracks().isEmpty());
    renderTracksMenu();
}

void PlayerTransport::renderOptionsMenu()
{
    const bool audioOnly = m_playback.isAudioOnly();
    // The optional holds what the menu was built for; a reset forces the next call to rebuild it.
    if (m_optionsBuiltForAudioOnly == audioOnly)
        return;
    m_optionsBuiltForAudioOnly = audioOnly;
    m_optionsMenu->clear();
    // The menus take the application's direction, since the transport itself is forced left to
    // right and they would otherwise inherit that.
    m_optionsMenu->setLayoutDirection(QGuiApplication::layoutDirection());
    QAction *toggle =
        m_optionsMenu->addAction(audioOnly ? Symbols::icon("video", Qt::white) : Symbols::icon("headphones", Qt::white),
                                 audioOnly ? L10n::tr(QStringLiteral("Riattiva il video"))
                                           : L10n::tr(QStringLiteral("Solo audio in background")));
    toggle->setObjectName(QStringLiteral("player.audioOnlyToggle"));
    connect(toggle, &QAction::triggered, &m_screen, &PlayerScreen::toggleAudioOnly);
}

void PlayerTransport::renderTracksMenu()
{
    // Both lists are copied and compared with the ones last built; equal lists leave the menu as
    // it is.
    auto built = std::make_pair(m_playback.audioTracks(), m_playback.subtitleTracks());
    if (m_tracksBuiltFor == built)
        return;
    m_tracksBuiltFor = built;
    const auto &[audio, subtitles] = built;
    m_tracksMenu->clear();
    // Clearing drops the actions but not the groups parented to the menu, so those are deleted
    // here to stop them piling up on each rebuild.
    qDeleteAll(m_tracksMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    m_tracksMenu->setLayoutDirection(QGuiApplication::layoutDirection());
    // One choice per section: choosing the checked entry again keeps its check, as the engine's
    // unchanged answer rebuilds nothing.
    const auto addTrack = [this](QActionGroup *group, const VLCPlaybackTrack &track, const QString &label) {
        QAction *action = m_tracksMenu->addAction(label);
        action->setData(track.id);
        action->setCheckable(true);
        action->setChecked(track.isSelected);
        action->setActionGroup(group);
        return action;
    };
    // Audio gets a section only when there are audio tracks; subtitles always get one, with an off
    // entry.
    if (!audio.isEmpty()) {
        m_tracksMenu->addSection(L10n::tr(QStringLiteral("Audio")));
        auto *group = new QActionGroup(m_tracksMenu);
        const QStringList labels = trackLabels(audio);
        for (qsizetype index = 0; index < audio.size(); ++index) {
            connect(addTrack(group, audio.at(index), labels.at(index)), &QAction::triggered, this,
                    [this, id = audio.at(index).id] { m_playback.selectAudio(id); });
        }
    }
    m_tracksMenu->addSection(L10n::tr(QStringLiteral("Sottotitoli")));
    auto *group = new QActionGroup(m_tracksMenu);
    QAction *off = m_tracksMenu->addAction(L10n::tr(QStringLiteral("Disattivati")));
    off->setCheckable(true);
    // Off is checked when no subtitle is selected, which includes a media with no subtitles at
    // all.
    off->setChecked(std::none_of(subtitles.cbegin(), subtitles.cend(), [](const auto &t) { return t.isSelected; }));
    off->setActionGroup(group);
    connect(off, &QAction::triggered, this, [this] { m_playback.selectSubtitle(std::nullopt); });
    const QStringList labels = trackLabels(subtitles);
    for (qsizetype index = 0; index < subtitles.size(); ++index) {
        connect(addTrack(group, subtitles.at(index), labels.at(index)), &QAction::triggered, this,
                [this, id = subtitles.at(index).id] { m_playback.selectSubtitle(id); });
    }
}

void PlayerTransport::sliderValueChanged(int value)
{
    // A drag seeks once, on release; a keyboard step or a value set by assistive technology is a
    // whole edit of its own, so it seeks at once.
    if (m_slider->isSliderDown() || m_screen.isSeeking())
        return;
    // The single change becomes a whole edit, begun, set and ended, as a drag's release would end
    // one.
    m_screen.beginSeeking();
    m_screen.setSeekPosition(double(value) / kSliderSteps);
    m_screen.endSeeking();
}

void PlayerTransport::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Transparent at the top to 230 alpha at the bottom, so the white controls read over bright
    // video.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, 230));
    painter.fillRect(rect(), gradient);
}

void PlayerTransport::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Mute and volume visibility depend on the width, so they are checked again on every resize.
    updateMetrics();
}

void PlayerTransport::mousePressEvent(QMouseEvent *event)
{
    const int inset = PlayerChrome::centringInset(this);
    // Presses in the centred band are taken here; those in the side insets are ignored and go on
    // to the widgets beneath.
    if (event->position().x() >= inset && event->position().x() < width() - inset)
        event->accept();
    else
        event->ignore();
}

void PlayerTransport::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // After a language change both menus are marked stale, so the next render rebuilds them
        // with translated titles.
        m_optionsBuiltForAudioOnly.reset();
        m_tracksBuiltFor.reset();
    }
}
