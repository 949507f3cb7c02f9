#pragma once

#include <QString>

#include <exception>

namespace platform {

// A file or folder that could not be created, written, moved or protected. The path and the
// system's wording are diagnostics and never shown; the system's error number, when known, tells a
// full disk from the rest.
class FileSystemError : public std::exception
{
public:
    FileSystemError(QString path, QString detail, int errorNumber = 0)
        : m_path(std::move(path)), m_detail(std::move(detail)), m_errorNumber(errorNumber)
    {
    }

    const QString &path() const { return m_path; }
    const QString &detail() const { return m_detail; }
    // errno of the failed call; 0 when there was none to keep.
    int errorNumber() const { return m_errorNumber; }
    const char *what() const noexcept override { return "file system error"; }

private:
    QString m_path;
    QString m_detail;
    int m_errorNumber;
};

} // namespace platform
