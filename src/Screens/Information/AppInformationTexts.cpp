/*
 * Locates and reads the bundled licence and notices texts, and reports the libVLC release the
 * program runs on. Both paths are built from a resource root held in a function-local static
 * guarded by a mutex. The root is ":" by default, and setResourceRoot can replace it from any
 * thread, so each path call reads the current root under the lock.
 */
#include "Screens/Information/AppInformationTexts.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vlc/libvlc.h>

namespace AppInformationTexts {

namespace {

struct Seam
{
    QMutex mutex;
    QString root = QStringLiteral(":");
};

Seam &seam()
{
    static Seam instance;
    return instance;
}

} // namespace

QString engineLicensePath()
{
    return resourceRoot() + u'/' + QLatin1String(kEngineLicenseName);
}

QString noticesPath()
{
    return resourceRoot() + u'/' + QLatin1String(kNoticesName);
}

std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Decodes the whole file at once; an invalid UTF-8 sequence sets hasError, and the read then
    // fails instead of returning replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString engineVersion()
{
    // libVLC answers "3.0.24 Vetinari": the release is the leading dotted number.
    static const QRegularExpression release(QStringLiteral(R"(^\d+(?:\.\d+)*)"));
    const QString reported = QString::fromUtf8(libvlc_get_version());
    const auto match = release.match(reported);
    // A report with no leading digits falls back to its first space-separated word, so "dev build"
    // gives "dev".
    return match.hasMatch() ? match.captured() : reported.section(u' ', 0, 0);
}

QUrl engineSourceURL()
{
    return QUrl(QStringLiteral("https://download.videolan.org/pub/videolan/vlc/%1/").arg(engineVersion()));
}

void setResourceRoot(const QString &root)
{
    QMutexLocker lock(&seam().mutex);
    seam().root = root;
}

QString resourceRoot()
{
    QMutexLocker lock(&seam().mutex);
    return seam().root;
}

} // namespace AppInformationTexts
