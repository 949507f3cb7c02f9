#pragma once

#include "Core/SQLiteStatement.h"

#include <QFile>
#include <QString>
#include <QStringList>

// A second, independent SQLite client on the store file: what any other tool would see.
class RawClient
{
public:
    explicit RawClient(const QString &path)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
    }
    sqlite3 *get() const { return m_db.get(); }
    void execute(const char *sql) { executeSQL(get(), sql); }
    // Each row's columns joined with "|", NULL as "NULL".
    QStringList rows(const QString &sql)
    {
        SQLiteStatement statement(get(), sql);
        QStringList result;
        while (statement.nextRow()) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
                columns.append(statement.isNull(i) ? QStringLiteral("NULL") : statement.string(i));
            result.append(columns.join(u'|'));
        }
        return result;
    }
    // Everything a user could lose: the rows of every table of the catalog and the schema itself.
    QStringList everything()
    {
        return rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")) +
            rows(QStringLiteral("SELECT rowid, * FROM channels ORDER BY rowid")) +
            rows(QStringLiteral("SELECT * FROM favorites ORDER BY id")) +
            rows(QStringLiteral("SELECT * FROM metadata ORDER BY key"));
    }

private:
    SQLiteConnection m_db;
};
