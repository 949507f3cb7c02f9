#pragma once

#include "Core/Channel.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QStaticText>

// The play control of one row of the channel list: the channel's tile, name, category, the kind
// badge of a list without a kind and the now-playing mark, drawn in one paint. The list reuses a
// few of these for whichever rows are on screen. Assistive technology meets a button named after
// the channel, reporting "In riproduzione" and the selected state on the playing row.
class ChannelResultsRowButton : public QAbstractButton
{
    Q_OBJECT

public:
    // The button spans its whole row, padding included, so every point of the row plays it and
    // tall glyphs may reach into the padding.
    static constexpr int kRowPadding = 5;
    static constexpr int kSpacing = 12;
    static constexpr int kTextSpacing = 5;
    static constexpr int kMarkSize = 22;
    static constexpr int kBadgePixelSize = 9;

    explicit ChannelResultsRowButton(QWidget *parent = nullptr);

    // Shows `channel` with its kind badge (empty for none) and, on the playing row, the
    // translated "In riproduzione" for assistive technology; unchanged values redraw nothing.
    void bind(const Channel &channel, const QString &badge, bool playing, const QString &playingText,
              const QPixmap &logo);
    void setLogo(const QPixmap &logo);
    // Back in the pool: no identifier and no name until it shows a channel again.
    void unbind();

    const Channel &channel() const { return m_channel; }
    bool isPlaying() const { return m_playing; }
    // What assistive technology reads as the row's value: "In riproduzione" on the playing row.
    QString accessibleValue() const { return m_playing ? m_playingText : QString(); }
    const QPixmap &logo() const { return m_logo; }
    // The kind badge as drawn; empty in a list that has a kind.
    const QString &badge() const { return m_badge; }

    // The height the label needs, padding aside; every row of a list has the same.
    static int contentHeight(bool showsBadge);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateAccessibleTexts();
    void layoutTexts();

    Channel m_channel;
    bool m_bound = false;
    bool m_showsBadge = false;
    bool m_playing = false;
    QPixmap m_logo;
    QString m_badge;
    QString m_playingText;
    // The name broken into at most two lines, the category cut to one and the badge, for the
    // current width, each with the gap above it.
    struct TextLine
    {
        QStaticText text;
        QFont font;
        QColor colour;
        int height = 0;
        int gap = 0;
    };
    QList<TextLine> m_lines;
    int m_blockHeight = 0;
    int m_textWidth = -1;
};
