#pragma once

#include "Core/Channel.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QStringList>

// The play control of one row of the channel list: the channel's tile, name, category, the kind
// badge of a list without a kind and the now-playing mark, drawn in one paint. The list reuses a
// few of these for whichever rows are on screen. Assistive technology meets a button named after
// the channel, reporting "In riproduzione" and the selected state on the playing row.
class ChannelResultsRowButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kSpacing = 12;
    static constexpr int kTextSpacing = 5;
    static constexpr int kMarkSize = 22;
    static constexpr int kBadgePixelSize = 9;

    explicit ChannelResultsRowButton(QWidget *parent = nullptr);

    // Shows `channel`; unchanged values redraw nothing.
    void bind(const Channel &channel, bool showsBadge, bool playing, const QPixmap &logo);
    void setLogo(const QPixmap &logo);
    // Back in the pool: no identifier and no name until it shows a channel again.
    void unbind();
    // Texts looked up in the string tables again, for a new interface language.
    void retranslate();

    const Channel &channel() const { return m_channel; }
    bool isPlaying() const { return m_playing; }
    const QPixmap &logo() const { return m_logo; }
    // The kind badge as drawn; empty in a list that has a kind.
    QString badge() const;

    // The height the label needs; every row of a list has the same.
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
    // The name broken into at most two lines and the category cut to one, for the current width.
    QStringList m_nameLines;
    QString m_groupLine;
    int m_textWidth = -1;
};
