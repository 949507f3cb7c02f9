#pragma once

#include <QList>
#include <QWidget>

class AppLanguagePicker;
class LibraryModel;
class PlaylistImportView;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TextBinding;

// The first-run screen, shown while the catalog has no entries: the app, the language picker, the
// import panel, a note on local storage and the privacy and licence pages. A successful import
// publishes entries and the window replaces this screen by the tabs on its own.
class PlaylistWelcomeView : public QWidget
{
    Q_OBJECT

public:
    explicit PlaylistWelcomeView(LibraryModel &library, QWidget *parent = nullptr);

    TextBinding &urlDraft() const { return *m_urlDraft; }
    PlaylistImportView *importPanel() const { return m_importPanel; }
    // Gives the keyboard to the first thing a new user acts on: the file import.
    void focusFirstControl();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    void fitAppName();
    // Tighter whenever the page at its full spacing would not fit the window's height, so the page
    // ends in sight rather than with a line cut off at the window's edge.
    void updateCompactness();
    void setCompact(bool compact);

    LibraryModel &m_library;
    TextBinding *m_urlDraft = nullptr;
    QList<QPair<QLabel *, const char *>> m_texts;
    QLabel *m_appName = nullptr;
    QWidget *m_symbol = nullptr;
    QVBoxLayout *m_stack = nullptr;
    QVBoxLayout *m_header = nullptr;
    QHBoxLayout *m_centring = nullptr;
    QWidget *m_content = nullptr;
    bool m_compact = false;
    bool m_focusImportWhenIdle = false;
    AppLanguagePicker *m_picker = nullptr;
    PlaylistImportView *m_importPanel = nullptr;
    QLabel *m_version = nullptr;
    QPushButton *m_privacy = nullptr;
    QPushButton *m_licenses = nullptr;
};
