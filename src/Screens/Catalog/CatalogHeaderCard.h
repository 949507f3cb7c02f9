#pragma once

#include "Core/MediaKind.h"

#include <QWidget>

class QLabel;

// The catalog screen's header card: the "LA TUA TELEVISIONE" caption, the chosen kind's tagline
// and the totals of the whole catalog, on a teal-to-surface gradient.
class CatalogHeaderCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kInset = 22;
    static constexpr int kRadius = 24;
    static constexpr int kSpacing = 9;
    static constexpr qreal kCaptionTracking = 2.5;

    explicit CatalogHeaderCard(QWidget *parent = nullptr);

    void setKind(MediaKind kind);
    // Entries and categories of the whole catalog, every kind.
    void setTotals(qint64 entries, qint64 categories);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    MediaKind m_kind = MediaKind::live;
    qint64 m_entries = 0;
    qint64 m_categories = 0;
    QLabel *m_caption = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_totals = nullptr;
};
