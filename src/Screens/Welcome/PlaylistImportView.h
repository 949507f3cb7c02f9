#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

class LibraryModel;
class PlaylistURLInput;
class QFileDialog;
class QLabel;
class QPushButton;
class QToolButton;
class TextBinding;

// The import panel: a playlist file picked in the desktop's file dialog, or a playlist loaded from
// an address typed or pasted into the address field. It holds no catalog logic: the file and the
// typed text, untrimmed, go through `PlaylistImportRequest` (which asks before replacing the
// user's playlist) to `LibraryModel::importFile` and `LibraryModel::refresh`, and the panel
// learns of a success only from a changed `revision`, which clears the draft and conceals the
// address again. The draft belongs to the embedding screen and is lent to the panel. While the
// catalog is busy everything that would start catalog work is disabled; the reveal toggle never is.
// While the store is unusable the import buttons lead to the offer to start over, or are disabled
// where starting over would not help.
// GUI thread only.
class PlaylistImportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr auto kFileDialogName = "playlistFileDialog";

    // What the file dialog answered: the picked files, or a failure to hand over a usable one.
    struct FileImportResult
    {
        QList<QUrl> urls;
        bool failed = false;

        static FileImportResult success(QList<QUrl> urls) { return {std::move(urls), false}; }
        static FileImportResult failure() { return {{}, true}; }
    };

    // The dialog's pick as the panel reads it: a first file that is not a local, existing, readable
    // file is a failure.
    static FileImportResult fileImportResult(const QList<QUrl> &picked);

    // `library` and `urlDraft` must outlive the panel's pending loads or be deleted with it.
    PlaylistImportView(LibraryModel &library, TextBinding &urlDraft, QWidget *parent = nullptr);

    bool isURLRevealed() const { return m_revealURL; }

    // The load button's action: the draft as typed goes to the catalog; a changed revision clears it.
    void loadFromURL();
    // The file dialog's completion: a failure is reported, an empty pick ignored, the first file imported.
    void handleFileImport(const FileImportResult &result);
    // Opens the desktop's file dialog, window-modal and without blocking; raises it when already open.
    void showImporter();
    // The dialog showImporter opened, while it is open.
    QFileDialog *fileDialog() const;
    // The dialog's choices, in the current language: playlists, then any file.
    static QStringList nameFilters();

protected:
    void changeEvent(QEvent *event) override;

private:
    // Awaits a load; when it changed the catalog's revision, clears the draft and conceals the address.
    static QCoro::Task<void> clearDraftOnSuccess(QCoro::Task<void> load, LibraryModel *library, qint64 revision,
                                                 QPointer<PlaylistImportView> view, QPointer<TextBinding> urlDraft);
    void setURLRevealed(bool revealed);
    void updateControls();
    void retranslate();

    LibraryModel &m_library;
    QPointer<TextBinding> m_urlDraft;
    bool m_revealURL = false;
    QPointer<QFileDialog> m_fileDialog;

    QLabel *m_fileTitle = nullptr;
    QLabel *m_fileHint = nullptr;
    QPushButton *m_importButton = nullptr;
    QLabel *m_addressTitle = nullptr;
    QLabel *m_addressHint = nullptr;
    QWidget *m_addressRow = nullptr;
    PlaylistURLInput *m_input = nullptr;
    QToolButton *m_toggle = nullptr;
    QPushButton *m_loadButton = nullptr;
};
