#include "Screens/Welcome/PlaylistImportRequest.h"

#include "Core/LibraryDatabase.h"
#include "Library/LibraryModel.h"
#include "Localization/L10n.h"
#include "Look/WindowModalWarning.h"
#include "Services/PlaylistDownload.h"

#include <QFuture>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>

#include <QCoro/QCoroFuture>

#include <exception>
#include <memory>
#include <optional>

namespace PlaylistImportRequest {

namespace {

QPointer<QMessageBox> g_question;

// Resolves once the catalog has no work running; at once when it has none.
QFuture<void> whenIdle(LibraryModel *library)
{
    auto idle = std::make_shared<QPromise<void>>();
    idle->start();
    QFuture<void> future = idle->future();
    if (!library->isBusy()) {
        idle->finish();
        return future;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(library, &LibraryModel::isBusyChanged, library, [idle, connection](bool busy) {
        if (busy)
            return;
        QObject::disconnect(*connection);
        idle->finish();
    });
    return future;
}

QString questionText(const LibraryModel &library, qint64 favorites)
{
    QString text;
    if (const std::optional<WebURL> &source = library.sourceURL(); source && !source->host().isEmpty())
        text = L10n::tr(QStringLiteral("Il catalogo scaricato da %@ e il suo indirizzo salvato saranno sostituiti "
                                       "dalla nuova playlist."),
                        source->host());
    else
        text =
            L10n::tr(QStringLiteral("Il catalogo importato da un file locale sarà sostituito dalla nuova playlist."));
    if (favorites > 0)
        text += QStringLiteral("\n\n") +
            L10n::tr(QStringLiteral("Preferiti salvati: %@. Quelli che la nuova playlist non contiene non "
                                    "saranno più mostrati."),
                     L10n::number(favorites));
    return text;
}

// True once the user chose to replace; false when they declined, or the question went away unanswered.
QCoro::Task<bool> confirmReplacement(LibraryModel *library, QPointer<QWidget> parent)
{
    qint64 favorites = 0;
    if (LibraryDatabase *database = library->database()) {
        try {
            favorites = co_await database->favoriteCount();
        } catch (...) {
            // The question is still worth asking without the count.
        }
    }
    if (!parent)
        co_return false;
    if (g_question)
        g_question->close();

    QMessageBox *question = windowModalWarning(kQuestionName, parent->window());
    const QString title = L10n::tr(QStringLiteral("Sostituire la playlist attuale?"));
    question->setWindowTitle(title);
    question->setText(title);
    question->setInformativeText(questionText(*library, favorites));
    QPushButton *replace = question->addButton(L10n::tr(QStringLiteral("Sostituisci")), QMessageBox::AcceptRole);
    replace->setObjectName(QString::fromLatin1(kReplaceButtonName));
    QPushButton *keep = question->addButton(L10n::tr(QStringLiteral("Annulla")), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepPlaylist"));
    // Keeping what is there is the answer a stray Enter gives.
    question->setDefaultButton(keep);
    question->setEscapeButton(keep);

    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    const QFuture<bool> answered = answer->future();
    auto settle = [answer](bool replaced) {
        if (answer->future().isFinished())
            return;
        answer->addResult(replaced);
        answer->finish();
    };
    QObject::connect(question, &QMessageBox::finished, question, [question, replace, settle] {
        // Answered is gone from the screen, even before the dialog itself is deleted.
        if (g_question == question)
            g_question = nullptr;
        settle(question->clickedButton() == replace);
    });
    QObject::connect(question, &QObject::destroyed, [settle] { settle(false); });
    g_question = question;
    question->open();
    const bool replaced = co_await answered;
    co_return replaced;
}

} // namespace

// Every co_await below stands in a statement of its own: GCC 12 miscompiles one inside a condition.
QCoro::Task<void> openFile(LibraryModel *library, QUrl file, QPointer<QWidget> parent)
{
    co_await whenIdle(library);
    if (library->wouldReplacePlaylist(std::nullopt)) {
        const bool replace = co_await confirmReplacement(library, parent);
        if (!replace)
            co_return;
        // The answer may have taken a while: work started meanwhile finishes first.
        co_await whenIdle(library);
    }
    co_await library->importFile(file);
}

QCoro::Task<void> openAddress(LibraryModel *library, QString text, QPointer<QWidget> parent)
{
    co_await whenIdle(library);
    std::optional<WebURL> address;
    try {
        address = PlaylistDownload::validatedURL(text);
    } catch (const PlaylistDownload::DownloadError &) {
    }
    if (address && library->wouldReplacePlaylist(address)) {
        const bool replace = co_await confirmReplacement(library, parent);
        if (!replace)
            co_return;
        co_await whenIdle(library);
    }
    co_await library->refresh(text);
}

QMessageBox *openQuestion()
{
    return g_question;
}

} // namespace PlaylistImportRequest
