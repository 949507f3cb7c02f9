#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QLocalServer;
class QLocalSocket;

// One running program per catalog store. The first run takes the store folder's lock file and
// listens on a local socket in the user's runtime folder, open to its owner only; a later run on
// the same store finds the lock taken, hands its arguments and working folder to the first over
// that socket and ends, and the first brings its window to the front and acts on them. So two
// processes never write one store from two windows.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        running, // this process is the program: it keeps the lock and listens
        handedOver, // the program that runs took the arguments: this one ends
        unreachable, // another process holds the store but does not answer
    };

    static constexpr std::chrono::milliseconds kPatience{10'000};

    // `storeFolder` is the folder of the catalog store (`~/.local/share/Quovana`); it must exist.
    explicit SingleInstance(QString storeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the program that runs, or hands `arguments` (without the program's name) and
    // `workingFolder` to the one that already runs, waiting at most `patience` for its answer.
    Claim claim(const QStringList &arguments, const QString &workingFolder,
                std::chrono::milliseconds patience = kPatience);

    // The socket's path: the runtime folder and a name drawn from the store folder's path.
    QString socketPath() const { return m_socketPath; }

Q_SIGNALS:
    // On the running program, for each later run.
    void argumentsReceived(const QStringList &arguments, const QString &workingFolder);

private:
    void listen();
    void receive(QLocalSocket *socket);
    bool handOver(const QByteArray &message, std::chrono::milliseconds patience);

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
