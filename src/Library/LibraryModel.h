#pragma once

#include "Core/Channel.h"
#include "Core/ImportReport.h"
#include "Core/LibrarySnapshot.h"
#include "Core/StoreRecovery.h"
#include "Library/LibraryProgress.h"
#include "Localization/L10n.h"
#include "Platform/Web/WebURL.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class LibraryDatabase;
class ProgressRelay;

// The one catalog state of the process and the catalog's only writer. It opens the store when it
// is made, runs the start-up load and the 15-day refresh, downloads and imports playlists, imports
// picked files and toggles favourites, and publishes the outcome for the screens and the car
// scene. GUI thread only; store calls and downloads are awaited, never waited on. `isBusy` keeps
// the catalog operations from overlapping: one started meanwhile returns at once.
//
// Every assignment of a published field emits its NOTIFY signal, even when the value is the same,
// and within one completion the fields are published in a fixed order (snapshot, sourceURL,
// revision, importSummary, notice, then isCancellable and isBusy for a refresh or a file import;
// snapshot, sourceURL, favoriteChange, revision, notice or errorMessage, then isBusy for a removal).
//
// A download or an import can be cancelled at any point until it commits: the catalog, the
// favourites, the saved address and the dates stay as they were, the downloaded file goes, and
// the only word about it is a notice.
class LibraryModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LibrarySnapshot snapshot READ snapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(std::optional<WebURL> sourceURL READ sourceURL NOTIFY sourceURLChanged)
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(std::optional<Channel> favoriteChange READ favoriteChange NOTIFY favoriteChangeChanged)
    Q_PROPERTY(LibraryProgress progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool isCancellable READ isCancellable NOTIFY isCancellableChanged)
    Q_PROPERTY(std::optional<ImportCounts> importSummary READ importSummary NOTIFY importSummaryChanged)
    Q_PROPERTY(std::optional<StoreProblem> storeProblem READ storeProblem NOTIFY storeProblemChanged)

public:
    static constexpr auto kStoreFileName = "library.sqlite";
    // The notice after a cancelled download or import (an Italian key).
    static constexpr auto kCancelledNotice = L10n::key("Importazione annullata. Il catalogo è rimasto com’era.");

    // Made on first use, on the GUI thread, and kept for the whole process.
    static LibraryModel &shared();

    // Opens the store in "Quovana" under `dataRoot`, the user's data location when empty. The store
    // is closed when the application's event loop ends.
    explicit LibraryModel(const QString &dataRoot = {}, QObject *parent = nullptr);
    ~LibraryModel() override;

    const LibrarySnapshot &snapshot() const { return m_snapshot; }
    bool isBusy() const { return m_isBusy; }
    // The Italian key of the step in progress, or of the last one; the screens translate it.
    const QString &activity() const { return m_activity; }
    // Already translated, in the language of the moment it was set.
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // The Italian key of the last success message.
    const std::optional<QString> &notice() const { return m_notice; }
    const std::optional<WebURL> &sourceURL() const { return m_sourceURL; }
    qint64 revision() const { return m_revision; }
    const std::optional<Channel> &favoriteChange() const { return m_favoriteChange; }
    // The store, for paging channels directly; null when it could not be opened.
    LibraryDatabase *database() const { return m_database.get(); }
    // How far the running download or import has come; Step::none otherwise.
    const LibraryProgress &progress() const { return m_progress; }
    // A download or an import runs and has not been asked to stop.
    bool isCancellable() const { return m_isCancellable; }
    // What the last import stored and left out; none once other catalog work starts.
    const std::optional<ImportCounts> &importSummary() const { return m_importSummary; }

    // Whether importing from `address` (a file when none) would replace a playlist the user has, a
    // catalog with entries or a saved address: always, unless the address is the saved one.
    bool wouldReplacePlaylist(const std::optional<WebURL> &address) const;
    // Stops the running download or import; nothing when none runs.
    void cancel();
    // The program is quitting: stops what runs and closes the store, which moves its log into the
    // file. Every later store operation fails.
    void closeStore();
    // Why the store cannot be used, none while it can. Published when opening it fails, and when
    // the start-up load finds it damaged; a problem that starting over cures comes without an
    // error message, for the screens to offer the remedy instead.
    const std::optional<StoreProblem> &storeProblem() const { return m_storeProblem; }
    const QString &storePath() const { return m_storePath; }

    // The root view clears the message it showed; the import panel sets its own.
    void setErrorMessage(const std::optional<QString> &message);

    // The start-up load, run once per process; every caller awaits the same run.
    QCoro::Task<void> start();
    // Downloads the saved address again when the catalog is 15 days old or more.
    QCoro::Task<void> refreshIfNeeded();
    // Downloads and imports `newSource` as typed or pasted, or the saved address when none.
    QCoro::Task<void> refresh(std::optional<QString> newSource);
    // Imports a picked file; the file is never deleted.
    QCoro::Task<void> importFile(QUrl fileURL);
    // Stores the inverse of the given value's flag and publishes the changed value.
    QCoro::Task<void> toggleFavorite(Channel channel);
    // Stops phone and car playback, empties the logo cache and securely wipes the catalog.
    QCoro::Task<void> removePlaylist();
    // For a store that starting over cures: moves it aside (never deleting it), opens an empty one,
    // says where the old one went and runs the start-up load on the new one.
    QCoro::Task<void> startOver();
    // Publishes the store's problem again, so that whatever asked the unusable store for work
    // leads the user to the remedy or the reason; an import asked of it does this by itself.
    void presentStoreProblem();

Q_SIGNALS:
    void snapshotChanged(const LibrarySnapshot &snapshot);
    void isBusyChanged(bool isBusy);
    void activityChanged(const QString &activity);
    void errorMessageChanged(const std::optional<QString> &errorMessage);
    void noticeChanged(const std::optional<QString> &notice);
    void sourceURLChanged(const std::optional<WebURL> &sourceURL);
    void revisionChanged(qint64 revision);
    void favoriteChangeChanged(const std::optional<Channel> &favoriteChange);
    void progressChanged(const LibraryProgress &progress);
    void isCancellableChanged(bool isCancellable);
    void importSummaryChanged(const std::optional<ImportCounts> &importSummary);
    void storeProblemChanged(const std::optional<StoreProblem> &storeProblem);

private:
    QCoro::Task<void> startupLoad();
    // Opens the store at m_storePath; on failure publishes why and answers false.
    bool openStore();
    void present(std::exception_ptr error);
    // A cancellation is said in a notice; anything else goes to `present`.
    void report(std::exception_ptr error);
    // Before a download or an import: a fresh cancellation and progress relay.
    std::stop_token beginCancellableWork();
    void endCancellableWork();
    // Imports `file` and publishes the new catalog with `source` and `notice`, in the order the
    // screens expect; answers the failure, if any, for the caller to report once its work ends.
    struct ImportOutcome
    {
        std::exception_ptr failure;
    };
    QCoro::Task<ImportOutcome> importAndPublish(QString file, std::optional<WebURL> source,
                                                std::stop_token cancellation, QString notice);
    // The end of a download or an import: no longer cancellable nor busy, and a failure reported.
    void endWork(std::exception_ptr failure);

    void setSnapshot(const LibrarySnapshot &snapshot);
    void setIsBusy(bool isBusy);
    void setActivity(const QString &activity);
    void setNotice(const std::optional<QString> &notice);
    void setSourceURL(const std::optional<WebURL> &sourceURL);
    void setRevision(qint64 revision);
    void setFavoriteChange(const std::optional<Channel> &favoriteChange);
    void setProgress(const LibraryProgress &progress);
    void setIsCancellable(bool isCancellable);
    void setImportSummary(const std::optional<ImportCounts> &importSummary);
    void setStoreProblem(const std::optional<StoreProblem> &storeProblem);

    LibrarySnapshot m_snapshot;
    bool m_isBusy = false;
    QString m_activity;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_notice;
    std::optional<WebURL> m_sourceURL;
    qint64 m_revision = 0;
    std::optional<Channel> m_favoriteChange;
    std::unique_ptr<LibraryDatabase> m_database;
    std::optional<StoreProblem> m_storeProblem;
    QString m_dataRoot;
    QString m_storePath;
    // Stores given up by a start-over, closed: a list or the car may still be awaiting one.
    std::vector<std::unique_ptr<LibraryDatabase>> m_retiredStores;
    std::optional<QFuture<void>> m_startupTask;
    bool m_startupFinished = false;
    LibraryProgress m_progress;
    bool m_isCancellable = false;
    std::optional<ImportCounts> m_importSummary;
    std::stop_source m_stopSource;
    std::shared_ptr<ProgressRelay> m_progressRelay;
};
