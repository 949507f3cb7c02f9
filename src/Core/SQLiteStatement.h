#pragma once

#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

#include <memory>

// Owners of the store's SQLite handles: a connection is closed and a statement finalized by its
// owner's destructor, so no failure path can leak one.
struct SQLiteCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using SQLiteConnection = std::unique_ptr<sqlite3, SQLiteCloser>;

class SQLiteStatement
{
public:
    // Throws LibraryError::database with the connection's result code when the text does not compile.
    SQLiteStatement(sqlite3 *db, const char *sql);
    SQLiteStatement(sqlite3 *db, const QString &sql);

    sqlite3_stmt *get() const { return m_statement.get(); }

    // Every text is copied by SQLite (transient), so the caller's buffer may die right after.
    void bind(int index, const QString &text);
    void bind(int index, const QByteArray &utf8);
    // Bound without a copy: the bytes must stay as they are until the statement has been stepped.
    // For rows written in bulk, where copying every text first costs more than writing it.
    void bindUnowned(int index, QByteArrayView utf8);
    void bind(int index, qint64 value);
    void reset();
    // One step that must finish the statement.
    void complete();
    // One step: true for a row, false when done.
    bool nextRow();
    // One step that must give a row.
    void requireRow();
    // The column's text, "" for NULL.
    QString string(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(get(), column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(get(), column); }

private:
    struct Finalizer
    {
        void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
    };
    sqlite3 *m_db;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

// The connection's current result code as the store's error.
[[noreturn]] void throwSQLiteFailure(sqlite3 *db);
// sqlite3_exec of a script without callbacks; a failure carries the returned code.
void executeSQL(sqlite3 *db, const char *script);
inline void executeSQL(sqlite3 *db, const QByteArray &script)
{
    executeSQL(db, script.constData());
}
