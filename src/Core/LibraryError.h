#pragma once

#include <QString>

#include <exception>

// The catalog's failures. The description is translated when read, so it follows the language
// chosen at that moment; the database payload is a diagnostic code that is never shown.
class LibraryError : public std::exception
{
public:
    enum class Kind { database, invalidPlaylist, oversizedLine, noChannels };

    explicit LibraryError(Kind kind, QString detail = {}, int resultCode = 0)
        : m_kind(kind), m_detail(std::move(detail)), m_resultCode(resultCode)
    {
    }

    static LibraryError database(QString code, int resultCode = 0)
    {
        return LibraryError(Kind::database, std::move(code), resultCode);
    }
    static LibraryError database(int resultCode) { return database(QString::number(resultCode), resultCode); }

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    // SQLite's result code behind a database error, 0 when there is none; it tells a damaged file
    // from a full disk where the detail says only which step failed.
    int resultCode() const { return m_resultCode; }
    QString description() const;
    const char *what() const noexcept override;

private:
    Kind m_kind;
    QString m_detail;
    int m_resultCode;
};
