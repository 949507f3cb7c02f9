#pragma once

// A second SQLite client holding the store's write lock, the way another program could. The store
// waits on it for its busy time-out, so a test can keep a write in flight until it releases the lock,
// or make the write fail by holding it past that time-out.
//
//   testsupport::StoreWriteLock lock(storePath());
//   QTimer::singleShot(100ms, [&] { lock.release(); });

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace testsupport {

class StoreWriteLock
{
public:
    explicit StoreWriteLock(const QString &storePath)
    {
        if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &m_connection, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK)
            m_held = sqlite3_exec(m_connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreWriteLock()
    {
        release();
        sqlite3_close(m_connection);
    }
    StoreWriteLock(const StoreWriteLock &) = delete;
    StoreWriteLock &operator=(const StoreWriteLock &) = delete;

    bool isHeld() const { return m_held; }

    void release()
    {
        if (m_held)
            sqlite3_exec(m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3 *m_connection = nullptr;
    bool m_held = false;
};

} // namespace testsupport
