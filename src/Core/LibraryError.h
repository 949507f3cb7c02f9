#pragma once

#include <QString>

#include <exception>

// The catalog's failures. The description is translated when read, so it follows the language
// chosen at that moment; the database payload is a diagnostic code that is never shown.
class LibraryError : public std::exception
{
public:
    enum class Kind { database, invalidPlaylist, oversizedLine, noChannels };

    explicit LibraryError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) { }

    static LibraryError database(QString code) { return LibraryError(Kind::database, std::move(code)); }
    static LibraryError database(int resultCode) { return database(QString::number(resultCode)); }

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    QString description() const;
    const char *what() const noexcept override;

private:
    Kind m_kind;
    QString m_detail;
};
