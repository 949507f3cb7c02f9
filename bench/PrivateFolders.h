#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Points the settings, data, cache and runtime folders of the run into `home`, each private to the
// user, so a benchmark reads nothing of the user's (language, logos) and writes nothing there.
inline void usePrivateFolders(const QTemporaryDir &home)
{
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
}
