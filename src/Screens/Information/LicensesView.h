#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ThirdPartyNoticesContent;

// The licences page: the playback engine's credit, licence and sources, and the third-party notices
// behind a disclosure. A plain page for any navigation container, which shows navigationTitle()
// and asks for it again on a language change. GUI thread only.
class LicensesView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString navigationTitle READ navigationTitle)
    Q_PROPERTY(bool noticesExpanded READ isNoticesExpanded WRITE setNoticesExpanded NOTIFY noticesExpandedChanged)

public:
    explicit LicensesView(QWidget *parent = nullptr);

    QString navigationTitle() const;

    // The engine's licence as bundled with the program, read once; none when it is missing or unreadable.
    static std::optional<QString> licenseText();

    bool isNoticesExpanded() const { return m_noticesExpanded; }
    // Expanding creates the notices afresh, which load again; collapsing discards them.
    void setNoticesExpanded(bool expanded);
    // The notices while expanded, else null.
    ThirdPartyNoticesContent *noticesContent() const { return m_notices; }

Q_SIGNALS:
    void noticesExpandedChanged(bool expanded);

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void retranslate();

    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_stack = nullptr;
    QLabel *m_credit = nullptr;
    QLabel *m_buildNote = nullptr;
    QPushButton *m_sourceLink = nullptr;
    QToolButton *m_disclosure = nullptr;
    ThirdPartyNoticesContent *m_notices = nullptr;
    QLabel *m_license = nullptr;
    bool m_noticesExpanded = false;
};
