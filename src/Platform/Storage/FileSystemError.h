#pragma once

#include <QString>

#include <exception>

namespace platform {

// A file or folder that could not be created, written, moved or protected. The path and the
// system's wording are diagnostics and never shown.
class FileSystemError : public std::exception
{
public:
    FileSystemError(QString path, QString detail) : m_path(std::move(path)), m_detail(std::move(detail)) { }

    const QString &path() const { return m_path; }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return "file system error"; }

private:
    QString m_path;
    QString m_detail;
};

} // namespace platform
