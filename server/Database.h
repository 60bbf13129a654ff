#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection shared by every request thread. Callers hold lock() for the whole
// of a logical operation (a read, or a check-then-write such as a purchase), so that each
// one sees and leaves a consistent state. Every value from a request is passed through
// Statement::bind, never pasted into SQL text.
class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const std::string &path, std::string *error = nullptr);
    bool exec(const char *sql); // statements without parameters (schema, BEGIN, COMMIT)
    int64_t lastInsertId() const;
    int changes() const;
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::mutex m_mutex;
};

// A prepared statement with 1-based bind positions and 0-based result columns.
class Statement
{
public:
    Statement(Database &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement &bind(int position, int64_t value);
    Statement &bind(int position, int value) { return bind(position, static_cast<int64_t>(value)); }
    Statement &bind(int position, const std::string &value);
    bool step(); // true while a row is available
    bool run();  // executes to completion; true on success
    void reset();

    int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
};
