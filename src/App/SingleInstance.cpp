/*
 * Keeps one running program per store folder. The first run takes a lock file inside the folder
 * and listens on a local socket named after that folder. Each later run sends its arguments and
 * working folder over the socket instead of going on. A message is one compact JSON line, and the
 * holder's reply of "ok\n" is what tells the sender the hand-over worked. Call claim once at
 * start; the holder then emits argumentsReceived for each message it acknowledges.
 */
#include "App/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr auto kLockFileName = "tolvarind.lock";
constexpr QByteArrayView kAcknowledgement = "ok\n";
// A message is one line of JSON; anything longer than this is not one of ours.
constexpr qsizetype kMaxMessageBytes = 1 << 20;
constexpr int kRetryMs = 100;

QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // With no runtime location the socket goes in the temporary folder.
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString socketPathFor(const QString &storeFolder)
{
    const QByteArray folder = QDir(storeFolder).absolutePath().toUtf8();
    // The first 16 hex digits of the SHA-256 of the absolute path keep the name short and of fixed
    // length. The same folder reached through a relative path maps to the same socket.
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QDir(runtimeFolder()).filePath(QStringLiteral("tolvarind-") + QString::fromLatin1(digest));
}

} // namespace

SingleInstance::SingleInstance(QString storeFolder, QObject *parent)
    : QObject(parent), m_socketPath(socketPathFor(storeFolder)),
      m_lock(QDir(storeFolder).filePath(QString::fromLatin1(kLockFileName)))
{
    // Only a lock whose process is gone is stale; a program may run for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Claim SingleInstance::claim(const QStringList &arguments, const QString &workingFolder,
                                            std::chrono::milliseconds patience)
{
    // Compact JSON holds no raw newline, since strings escape it, so the trailing newline marks
    // the end of the message for receive.
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                                  {QStringLiteral("workingFolder"), workingFolder}})
            .toJson(QJsonDocument::Compact) +
        '\n';
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // A zero timeout returns at once; this loop does the waiting itself, so it can try a
        // hand-over between attempts.
        if (m_lock.tryLock(0)) {
            listen();
            return Claim::running;
        }
        // Without a lock file to hold (a read-only folder), the store cannot be written either.
        if (m_lock.error() != QLockFile::LockFailedError)
            return Claim::running;
        // For example, a patience of 2000 ms with 2100 ms already waited leaves -100 ms, so claim
        // gives up as unreachable.
        const auto left = patience - std::chrono::milliseconds(waited.elapsed());
        if (left.count() <= 0)
            return Claim::unreachable;
        // The holder listens right after it takes the lock; until then, or if it just ended, try again.
        if (handOver(message, left))
            return Claim::handedOver;
        QThread::msleep(kRetryMs);
    }
}

void SingleInstance::listen()
{
    // A socket left by a program that ended without closing it would refuse the new one.
    QLocalServer::removeServer(m_socketPath);
    // Parented to this object, so it is deleted with it.
    m_server = new QLocalServer(this);
    // Only the same user can connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning("tolvarind: cannot listen for later runs at %s: %s", qPrintable(m_socketPath),
                 qPrintable(m_server->errorString()));
        // The lock is still held, so this run keeps going. Later runs then find the lock taken but
        // cannot connect, and end unreachable once their patience runs out.
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            receive(socket);
    });
}

void SingleInstance::receive(QLocalSocket *socket)
{
    // A socket is deleted once its peer disconnects. Its buffer is freed when it is destroyed.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto *buffer = new QByteArray;
    connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) {
            // No newline yet: keep gathering bytes, but drop a peer that has sent more than 1 MiB
            // without one.
            if (buffer->size() > kMaxMessageBytes)
                socket->abort();
            return;
        }
        // Only the first line counts; bytes after it are cleared. Invalid JSON gives an empty
        // object, which is still acknowledged and emitted with no arguments and an empty working
        // folder.
        const QJsonObject request = QJsonDocument::fromJson(buffer->left(end)).object();
        buffer->clear();
        socket->write(kAcknowledgement.data(), kAcknowledgement.size());
        socket->flush();
        QStringList arguments;
        for (const QJsonValue &argument : request.value(QStringLiteral("arguments")).toArray())
            arguments << argument.toString();
        Q_EMIT argumentsReceived(arguments, request.value(QStringLiteral("workingFolder")).toString());
    });
}

bool SingleInstance::handOver(const QByteArray &message, std::chrono::milliseconds patience)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    // At least 1 ms, so a nearly spent patience still allows one short wait. The connect, write
    // and read steps may each take up to this long.
    const int waitMs = int(std::max<qint64>(patience.count(), 1));
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    // Reads until a full line has arrived or the time is used up.
    while (!answer.contains('\n') && waited.elapsed() < waitMs) {
        if (!socket.waitForReadyRead(int(waitMs - waited.elapsed())))
            break;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    // The hand-over counts only if the reply begins with the acknowledgement.
    return answer.startsWith(QByteArray(kAcknowledgement.data(), kAcknowledgement.size()));
}
