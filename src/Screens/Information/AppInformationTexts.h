#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the information pages find the texts the build bundles (the engine's licence and the
// third-party notices, both assembled from the system's own files when the program is built), and
// what they say about the playback engine in use.
namespace AppInformationTexts {

inline constexpr auto kEngineLicenseName = "libVLC-License.txt";
inline constexpr auto kNoticesName = "ThirdParty-Notices.txt";
// Characters a notices page holds.
inline constexpr int kNoticesPageCharacters = 20000;

QString engineLicensePath();
QString noticesPath();

// The whole file as UTF-8; none when it is missing, unreadable or not valid UTF-8. Any thread.
std::optional<QString> readText(const QString &path);

// The libVLC release the program runs on ("3.0.24"), read from the library itself.
QString engineVersion();
// The folder of that release's sources at VideoLAN, which also carries its licence.
QUrl engineSourceURL();

// Test seam: the folder holding the bundled texts (":" in the program, the resources).
void setResourceRoot(const QString &root);
QString resourceRoot();

} // namespace AppInformationTexts
