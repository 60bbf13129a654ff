/*
 * Wraps one SQLite connection and the statements prepared on it for the server. open() makes the
 * handle with full mutexing, a 5 s busy wait, foreign keys and WAL. Statement prepares SQL on that
 * handle, binds parameters, steps through rows and reads columns. A statement that fails to
 * prepare keeps a null handle, and every Statement method then does nothing or returns an empty
 * value, so callers can check ok() once.
 */
#include "Database.h"

#include <sqlite3.h>

#include <cstdio>

Database::~Database()
{
    if (m_db)
        sqlite3_close(m_db);
}

bool Database::open(const std::string &path, std::string *error)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // sqlite3_open_v2 can hand back a handle even when it fails, so the message is read from it
    // and the handle is closed before m_db is cleared.
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to 5000 ms for a lock held by another connection before a call gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // Foreign keys are a setting of each connection, so they must be switched on at every open.
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA journal_mode = WAL");
    return true;
}

bool Database::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "aurelo-server: SQL error: %s\n", message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

Statement::Statement(Database &db, const char *sql)
{
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "aurelo-server: cannot prepare \"%s\": %s\n", sql, sqlite3_errmsg(db.handle()));
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int position, int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, position, value);
    return *this;
}

Statement &Statement::bind(int position, const std::string &value)
{
    if (m_stmt)
        sqlite3_bind_text(m_stmt, position, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

bool Statement::step()
{
    // Returns false both when the rows are done and on an error; the two cases are not told apart
    // here.
    return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW;
}

bool Statement::run()
{
    if (!m_stmt)
        return false;
    int rc;
    // Any rows are discarded; success means the last step ended in SQLITE_DONE.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

void Statement::reset()
{
    if (m_stmt) {
        // Clearing the bindings after the reset means no parameter keeps the value from the
        // previous run.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int64_t Statement::integer(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

std::string Statement::text(int column) const
{
    if (!m_stmt)
        return {};
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count refers to the
    // UTF-8 text just read; copying by that length keeps embedded NUL bytes.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
}

bool Statement::isNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
