#include "Library/LibraryModel.h"

#include "CarPlay/CarPlayVideoSession.h"
#include "Core/LibraryDatabase.h"
#include "Core/LibraryError.h"
#include "Library/ProgressRelay.h"
#include "Localization/L10n.h"
#include "Platform/Cancellation.h"
#include "Platform/Storage/DataFolder.h"
#include "Platform/Storage/FileProtection.h"
#include "Platform/Storage/FileSystemError.h"
#include "Platform/Storage/TemporaryFolder.h"
#include "Platform/Web/URLCache.h"
#include "Platform/Web/URLError.h"
#include "Playback/PlaybackOwnership.h"
#include "Services/PlaylistDownload.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

constexpr auto kDownloadFailureText = L10n::key("Download non riuscito. Controlla la connessione e la disponibilità "
                                                "del server. Il catalogo salvato rimane disponibile.");
constexpr auto kImportFailureText = L10n::key("La playlist non è stata importata. Controlla che sia un file M3U valido "
                                              "e che ci sia spazio libero. Il catalogo precedente è stato conservato.");

constexpr auto kDiskFullText = L10n::key("Lo spazio su disco è esaurito: la playlist non è stata importata. Libera "
                                         "spazio e riprova. Il catalogo precedente è stato conservato.");

constexpr auto kRemovalFailureText =
    L10n::key("Non riesco a completare la pulizia dell’archivio. Riapri l’app per riprovarla.");

constexpr auto kStartedOverText = L10n::key("Il vecchio archivio è stato messo da parte in %@. Il catalogo ora è "
                                            "vuoto: importa di nuovo la tua playlist.");
constexpr auto kSetAsideFailureText = L10n::key("Non riesco a mettere da parte il vecchio archivio, che resta in %@. "
                                                "Controlla i permessi della cartella e riapri l’app.");

QString key(const char *italianText)
{
    return QString::fromUtf8(L10n::key(italianText));
}

bool meansNoRoom(int errorNumber)
{
    // A file size limit or a quota is a full disk to the user as much as a full file system is.
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

// A download's file, the import's scratch file or the store itself found no room on the disk.
bool isDiskFull(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::FileSystemError &failure) {
        return meansNoRoom(failure.errorNumber());
    } catch (const std::filesystem::filesystem_error &failure) {
        return failure.code().category() == std::generic_category() && meansNoRoom(failure.code().value());
    } catch (const LibraryError &failure) {
        return failure.kind() == LibraryError::Kind::database && (failure.resultCode() & 0xff) == SQLITE_FULL;
    } catch (...) {
        return false;
    }
}

} // namespace

LibraryModel &LibraryModel::shared()
{
    // Never destroyed: the car scene and the screens may hold it until the process ends.
    static LibraryModel *instance = new LibraryModel();
    return *instance;
}

LibraryModel::LibraryModel(const QString &dataRoot, QObject *parent) : QObject(parent), m_dataRoot(dataRoot)
{
    const QString folder = platform::DataFolder::location(dataRoot);
    if (!folder.isEmpty())
        m_storePath = QDir(folder).filePath(QString::fromLatin1(kStoreFileName));
    openStore();
    // Closed on its own thread as the event loop ends, so SQLite moves the log into the file and
    // deletes it; the model itself lives on until the process ends.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &LibraryModel::closeStore);
    }
}

bool LibraryModel::openStore()
{
    try {
        platform::DataFolder::prepare(m_dataRoot);
        auto database = std::make_unique<LibraryDatabase>(m_storePath);
        // SQLite gives its -wal and -shm files the permissions of the store file.
        for (const char *suffix : {"", "-wal", "-shm"})
            platform::FileProtection::protectFile(m_storePath + QString::fromLatin1(suffix));
        m_database = std::move(database);
        return true;
    } catch (...) {
        const StoreProblem problem = StoreRecovery::diagnose(m_storePath, std::current_exception());
        setStoreProblem(problem);
        if (!StoreRecovery::canStartOver(problem))
            setErrorMessage(StoreRecovery::description(problem, m_storePath));
        return false;
    }
}

LibraryModel::~LibraryModel()
{
    if (m_progressRelay)
        m_progressRelay->close();
}

QCoro::Task<void> LibraryModel::start()
{
    if (!m_startupTask) {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_startupTask = done->future();
        [](LibraryModel *model, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
            co_await model->startupLoad();
            done->finish();
        }(this, done);
    }
    const QFuture<void> startup = *m_startupTask;
    co_await startup;
}

QCoro::Task<void> LibraryModel::startupLoad()
{
    if (!m_database)
        co_return;
    setIsBusy(true);
    setActivity(key("Apro il catalogo…"));
    // A wiped store must not leave logos of the old catalog behind.
    if (m_database->didMigrateLegacyStorage())
        platform::URLCache::shared().clear();
    try {
        setSnapshot(co_await m_database->snapshot());
        // The catalog is on screen: the search keys are read in the background from now on, so
        // they are in before anyone can type a search; nothing else waits for them.
        m_database->prepareSearch();
        setSourceURL(co_await m_database->playlistSource());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        setIsBusy(false);
        m_startupFinished = true;
        // A store that opened but whose pages turn out broken: the remedy, not an import failure.
        const StoreProblem problem = StoreRecovery::diagnose(m_storePath, failure);
        if (problem == StoreProblem::damaged || problem == StoreProblem::notADatabase)
            setStoreProblem(problem);
        else
            present(failure);
        co_return;
    }
    setIsBusy(false);
    m_startupFinished = true;
    co_await refreshIfNeeded();
}

QCoro::Task<void> LibraryModel::refreshIfNeeded()
{
    if (!m_startupFinished || m_isBusy || !m_sourceURL || PlaylistDownload::isFresh(m_snapshot.importedAt))
        co_return;
    co_await refresh(std::nullopt);
}

QCoro::Task<void> LibraryModel::refresh(std::optional<QString> newSource)
{
    if (m_isBusy)
        co_return;
    if (!m_database || m_storeProblem) {
        presentStoreProblem();
        co_return;
    }
    setErrorMessage(std::nullopt);
    setNotice(std::nullopt);

    WebURL address;
    if (newSource) {
        try {
            address = PlaylistDownload::validatedURL(*newSource);
        } catch (...) {
            present(std::current_exception());
            co_return;
        }
    } else if (m_sourceURL) {
        address = *m_sourceURL;
    } else {
        present(std::make_exception_ptr(PlaylistDownload::DownloadError::invalidURL()));
        co_return;
    }

    const std::stop_token cancellation = beginCancellableWork();
    setIsBusy(true);
    setActivity(key("Scarico la playlist…"));
    // Named before the co_await: GCC 12 destroys lambda temporaries inside a co_await expression twice.
    const PlaylistDownload::ProgressHandler downloadProgress =
        [relay = m_progressRelay](const PlaylistDownload::Progress &download) {
            relay->report({LibraryProgress::Step::download, download.received, download.expected, 0});
        };
    QString file;
    try {
        file = co_await PlaylistDownload::fetch(address, cancellation, downloadProgress);
    } catch (...) {
        endWork(std::current_exception());
        co_return;
    }

    setActivity(key("Aggiorno canali e categorie…"));
    const ImportOutcome outcome = co_await importAndPublish(
        file, address, cancellation, key("Catalogo aggiornato. Il prossimo controllo automatico sarà tra 15 giorni."));
    QFile::remove(file);
    endWork(outcome.failure);
}

QCoro::Task<void> LibraryModel::importFile(QUrl fileURL)
{
    if (m_isBusy)
        co_return;
    if (!m_database || m_storeProblem) {
        presentStoreProblem();
        co_return;
    }
    setErrorMessage(std::nullopt);
    setNotice(std::nullopt);
    const std::stop_token cancellation = beginCancellableWork();
    setIsBusy(true);
    setActivity(key("Importo il file M3U…"));
    // A desktop file picker grants access by itself: there is no scoped access to open or close.
    const ImportOutcome outcome =
        co_await importAndPublish(fileURL.toLocalFile(), std::nullopt, cancellation,
                                  key("File importato. Puoi impostare un URL per gli aggiornamenti."));
    endWork(outcome.failure);
}

QCoro::Task<LibraryModel::ImportOutcome> LibraryModel::importAndPublish(QString file, std::optional<WebURL> source,
                                                                        std::stop_token cancellation, QString notice)
{
    setProgress({LibraryProgress::Step::import, 0, QFileInfo(file).size(), 0});
    // Both observers run on the store's threads; the counts are read only after the import has returned.
    const auto counts = std::make_shared<std::optional<ImportCounts>>();
    const ImportObserver observer{
        [relay = m_progressRelay](const ImportProgress &read) {
            relay->report({LibraryProgress::Step::import, read.bytesRead, read.fileBytes, read.entriesRead});
        },
        [counts](const ImportCounts &kept) { *counts = kept; }};
    try {
        const LibrarySnapshot imported =
            co_await m_database->importPlaylist(file, QDateTime::currentDateTimeUtc(), source, cancellation, observer);
        m_database->prepareSearch();
        setSnapshot(imported);
        setSourceURL(source);
        setRevision(m_revision + 1);
        setImportSummary(*counts);
        setNotice(notice);
    } catch (...) {
        co_return ImportOutcome{std::current_exception()};
    }
    co_return ImportOutcome{};
}

void LibraryModel::endWork(std::exception_ptr failure)
{
    endCancellableWork();
    setIsBusy(false);
    if (failure)
        report(failure);
}

QCoro::Task<void> LibraryModel::toggleFavorite(Channel channel)
{
    if (m_isBusy || !m_database)
        co_return;
    const qint64 revision = m_revision;
    try {
        co_await m_database->setFavorite(channel.id, !channel.isFavorite);
    } catch (...) {
        present(std::current_exception());
        co_return;
    }
    // A catalog that changed meanwhile makes this entry's row stale: its lists reload anyway.
    if (m_isBusy || m_revision != revision)
        co_return;
    channel.isFavorite = !channel.isFavorite;
    setFavoriteChange(channel);
}

QCoro::Task<void> LibraryModel::removePlaylist()
{
    if (m_isBusy || !m_database)
        co_return;
    setImportSummary(std::nullopt);
    setIsBusy(true);
    setActivity(key("Elimino la playlist e i dati salvati…"));
    setErrorMessage(std::nullopt);
    setNotice(std::nullopt);
    // Before the first suspension, so no player keeps reading the catalog being wiped.
    PlaybackOwnership::stopCurrent();
    CarPlayVideoSession::shared().stop();
    platform::URLCache::shared().clear();
    platform::TemporaryFolder::removeOwnFilesAndLeftovers();

    bool wiped = false;
    try {
        setSnapshot(co_await m_database->clearPlaylist());
        wiped = true;
    } catch (...) {
    }
    if (wiped) {
        setSourceURL(std::nullopt);
        setFavoriteChange(std::nullopt);
        setRevision(m_revision + 1);
        setNotice(key("Playlist, URL e preferiti eliminati. Puoi importare una nuova playlist."));
        setIsBusy(false);
        co_return;
    }

    // Publish whatever the store still holds; a clean-up that committed finishes at the next start.
    try {
        setSnapshot(co_await m_database->snapshot());
    } catch (...) {
    }
    std::optional<WebURL> source;
    try {
        source = co_await m_database->playlistSource();
    } catch (...) {
    }
    setSourceURL(source);
    setFavoriteChange(std::nullopt);
    setRevision(m_revision + 1);
    setErrorMessage(L10n::tr(kRemovalFailureText));
    setIsBusy(false);
}

bool LibraryModel::wouldReplacePlaylist(const std::optional<WebURL> &address) const
{
    if (m_snapshot.channelCount == 0 && !m_sourceURL)
        return false;
    return !address || address != m_sourceURL;
}

void LibraryModel::closeStore()
{
    // Closing waits for the store's queued work: an import still running would hold the quit for as
    // long as it takes, so it is stopped first (its rollback keeps the catalog as it was).
    m_stopSource.request_stop();
    if (m_database)
        m_database->close();
}

void LibraryModel::cancel()
{
    if (!m_isCancellable)
        return;
    m_stopSource.request_stop();
    setIsCancellable(false);
    setActivity(QString::fromUtf8(L10n::key("Annullo l’importazione…")));
}

std::stop_token LibraryModel::beginCancellableWork()
{
    m_stopSource = std::stop_source();
    if (m_progressRelay)
        m_progressRelay->close();
    // A download's last report may still be on its way once the import has begun: it is stale then.
    m_progressRelay = ProgressRelay::create(this, [this](const LibraryProgress &progress) {
        if (progress.step >= m_progress.step)
            setProgress(progress);
    });
    setImportSummary(std::nullopt);
    setProgress({});
    setIsCancellable(true);
    return m_stopSource.get_token();
}

void LibraryModel::endCancellableWork()
{
    m_progressRelay->close();
    m_progressRelay.reset();
    setProgress({});
    setIsCancellable(false);
}

void LibraryModel::report(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::Cancelled &) {
        setNotice(key(kCancelledNotice));
    } catch (...) {
        present(error);
    }
}

QCoro::Task<void> LibraryModel::startOver()
{
    if (m_isBusy || !m_storeProblem || !StoreRecovery::canStartOver(*m_storeProblem))
        co_return;
    if (m_database) {
        // A list or the car may still hold the damaged store; closed, it answers them with errors.
        m_database->close();
        m_retiredStores.push_back(std::move(m_database));
    }
    QString setAside;
    try {
        setAside = StoreRecovery::setAside(m_storePath);
    } catch (...) {
        setErrorMessage(L10n::tr(kSetAsideFailureText, StoreRecovery::displayPath(m_storePath)));
        co_return;
    }
    if (!openStore())
        co_return;
    setStoreProblem(std::nullopt);
    setErrorMessage(L10n::tr(kStartedOverText, StoreRecovery::displayPath(setAside)));
    // The new store gets the start-up load the damaged one never finished.
    m_startupTask.reset();
    m_startupFinished = false;
    co_await start();
}

void LibraryModel::presentStoreProblem()
{
    if (!m_storeProblem)
        return;
    setStoreProblem(m_storeProblem);
    if (!StoreRecovery::canStartOver(*m_storeProblem))
        setErrorMessage(StoreRecovery::description(*m_storeProblem, m_storePath));
}

void LibraryModel::present(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlaylistDownload::DownloadError &downloadError) {
        setErrorMessage(downloadError.description());
    } catch (const platform::URLError &) {
        setErrorMessage(L10n::tr(kDownloadFailureText));
    } catch (...) {
        setErrorMessage(L10n::tr(isDiskFull(error) ? kDiskFullText : kImportFailureText));
    }
}

void LibraryModel::setSnapshot(const LibrarySnapshot &snapshot)
{
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged(m_snapshot);
}

void LibraryModel::setIsBusy(bool isBusy)
{
    m_isBusy = isBusy;
    Q_EMIT isBusyChanged(m_isBusy);
}

void LibraryModel::setActivity(const QString &activity)
{
    m_activity = activity;
    Q_EMIT activityChanged(m_activity);
}

void LibraryModel::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    Q_EMIT errorMessageChanged(m_errorMessage);
}

void LibraryModel::setNotice(const std::optional<QString> &notice)
{
    m_notice = notice;
    Q_EMIT noticeChanged(m_notice);
}

void LibraryModel::setSourceURL(const std::optional<WebURL> &sourceURL)
{
    m_sourceURL = sourceURL;
    Q_EMIT sourceURLChanged(m_sourceURL);
}

void LibraryModel::setRevision(qint64 revision)
{
    m_revision = revision;
    Q_EMIT revisionChanged(m_revision);
}

void LibraryModel::setFavoriteChange(const std::optional<Channel> &favoriteChange)
{
    m_favoriteChange = favoriteChange;
    Q_EMIT favoriteChangeChanged(m_favoriteChange);
}

void LibraryModel::setProgress(const LibraryProgress &progress)
{
    m_progress = progress;
    Q_EMIT progressChanged(m_progress);
}

void LibraryModel::setIsCancellable(bool isCancellable)
{
    m_isCancellable = isCancellable;
    Q_EMIT isCancellableChanged(m_isCancellable);
}

void LibraryModel::setImportSummary(const std::optional<ImportCounts> &importSummary)
{
    m_importSummary = importSummary;
    Q_EMIT importSummaryChanged(m_importSummary);
}

void LibraryModel::setStoreProblem(const std::optional<StoreProblem> &storeProblem)
{
    m_storeProblem = storeProblem;
    Q_EMIT storeProblemChanged(m_storeProblem);
}
