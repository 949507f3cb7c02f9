/*
 * Wraps the SQLite C calls the store uses, turning a failing result into LibraryError::database
 * with SQLite's result code. A SQLiteStatement is prepared once, bound, stepped with complete,
 * nextRow or requireRow, then reset for its next values.
 */
#include "Core/SQLiteStatement.h"

#include "Core/LibraryError.h"

// sqlite3_errcode reports the connection's latest result, so this must follow the failing call
// with no other call on that connection between.
void throwSQLiteFailure(sqlite3 *db)
{
    throw LibraryError::database(sqlite3_errcode(db));
}

void executeSQL(sqlite3 *db, const char *script)
{
    const int result = sqlite3_exec(db, script, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw LibraryError::database(result);
}

SQLiteStatement::SQLiteStatement(sqlite3 *db, const char *sql) : m_db(db)
{
    sqlite3_stmt *statement = nullptr;
    const int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    m_statement.reset(statement);
    // Text holding only space or comments prepares to a null handle with SQLITE_OK, and is refused
    // too.
    if (result != SQLITE_OK || !statement)
        throwSQLiteFailure(db);
}

SQLiteStatement::SQLiteStatement(sqlite3 *db, const QString &sql) : SQLiteStatement(db, sql.toUtf8().constData()) { }

void SQLiteStatement::bind(int index, const QString &text)
{
    bind(index, text.toUtf8());
}

void SQLiteStatement::bind(int index, const QByteArray &utf8)
{
    // The length is given so that a text holding U+0000 is stored whole.
    if (sqlite3_bind_text(get(), index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throwSQLiteFailure(m_db);
}

void SQLiteStatement::bindUnowned(int index, QByteArrayView utf8)
{
    // A null pointer would bind NULL instead of the empty text.
    const char *bytes = utf8.data() ? utf8.data() : "";
    // SQLITE_STATIC keeps only the pointer: the bytes must stay alive until reset() or a rebind of
    // this index.
    if (sqlite3_bind_text(get(), index, bytes, int(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
        throwSQLiteFailure(m_db);
}

void SQLiteStatement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(get(), index, value) != SQLITE_OK)
        throwSQLiteFailure(m_db);
}

void SQLiteStatement::reset()
{
    sqlite3_reset(get());
    // Every parameter goes back to NULL, so one left unbound in the next use does not keep its old
    // value.
    sqlite3_clear_bindings(get());
}

void SQLiteStatement::complete()
{
    if (sqlite3_step(get()) != SQLITE_DONE)
        throwSQLiteFailure(m_db);
}

bool SQLiteStatement::nextRow()
{
    const int result = sqlite3_step(get());
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throwSQLiteFailure(m_db);
}

void SQLiteStatement::requireRow()
{
    if (sqlite3_step(get()) != SQLITE_ROW)
        throwSQLiteFailure(m_db);
}

QString SQLiteStatement::string(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(get(), column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(get(), column));
}
