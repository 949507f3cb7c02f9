#pragma once

#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppLanguagePicker;
class FormSection;
class LibraryModel;
class PlaylistImportView;
class QLabel;

class QPushButton;
class TextBinding;

// The "Impostazioni" tab: the language, where the playlist comes from and the panel that replaces
// it, the cached catalog with a forced reload, the removal behind a confirmation, the car section and
// the way to the privacy and licence pages. Reload and removal are requests to LibraryModel.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsView(LibraryModel &library, QWidget *parent = nullptr);
    ~SettingsView() override;

    // The host of the saved address; "File locale" for a catalog from a file; else "Nessuna playlist".
    QString sourceName() const;
    TextBinding &urlDraft() const { return *m_urlDraft; }
    // The removal confirmation while it is open.
    QMessageBox *removalConfirmation() const { return m_confirmation; }

    // Day, abbreviated month and time, no year: when the catalog was last imported.
    static QString lastUpdateText(const QDateTime &date, const QLocale &locale);
    // Day, abbreviated month and year, no time: the next automatic check.
    static QString nextCheckText(const QDateTime &date, const QLocale &locale);

protected:
    void changeEvent(QEvent *event) override;

private:
    void update();
    void retranslate();
    void confirmRemoval();
    void openPage(QWidget *page);

    LibraryModel &m_library;
    TextBinding *m_urlDraft = nullptr;
    QList<QPair<QLabel *, const char *>> m_texts;
    QList<QPair<FormSection *, QPair<const char *, const char *>>> m_sections;

    QLabel *m_tagline = nullptr;
    AppLanguagePicker *m_picker = nullptr;
    QLabel *m_source = nullptr;
    PlaylistImportView *m_importPanel = nullptr;
    QLabel *m_channelCount = nullptr;
    QLabel *m_categoryCount = nullptr;
    QLabel *m_minimumDuration = nullptr;
    QWidget *m_lastUpdateRow = nullptr;
    QLabel *m_lastUpdate = nullptr;
    QWidget *m_nextCheckRow = nullptr;
    QLabel *m_nextCheck = nullptr;
    QPushButton *m_reload = nullptr;
    FormSection *m_cacheSection = nullptr;
    FormSection *m_noticeSection = nullptr;
    QLabel *m_notice = nullptr;
    FormSection *m_removeSection = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_version = nullptr;
    QPushButton *m_privacy = nullptr;
    QPushButton *m_licenses = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
