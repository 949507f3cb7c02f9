#pragma once

#include "Core/MediaKind.h"

#include <QWidget>

#include <array>

class QButtonGroup;
class QAbstractButton;

// The segmented picker of the three kinds ("mediaKindPicker"), one checkable segment per kind in
// catalog order: "mediaKindPicker_live", "mediaKindPicker_movie", "mediaKindPicker_series". The
// arrow keys move between segments and choose as they go.
class CatalogKindPicker : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogKindPicker(QWidget *parent = nullptr);

    static QString segmentName(MediaKind kind);

    MediaKind kind() const { return m_kind; }
    void setKind(MediaKind kind);

Q_SIGNALS:
    // Only when the user or code picks another kind.
    void kindChanged(MediaKind kind);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateTabStop();

    MediaKind m_kind = MediaKind::live;
    QButtonGroup *m_group = nullptr;
    std::array<QAbstractButton *, 3> m_segments{};
};
