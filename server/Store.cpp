/*
 * Keeps the audiobook catalogue, user accounts, purchases, favourites, comments, gifts and
 * suggestions in one SQL database behind a single shared `Database` handle. Every public method
 * takes `m_db.lock()` before building `Statement`s. Helpers such as `userId`, `authenticate`,
 * `account`, `charge`, `bookPrice` and `summaries` expect the caller to hold that lock already.
 * IDs that arrive as text go through `parseId`, where 0 means unparsable. `buy` and `sendPresent`
 * first look up the account and the item, then bind an insert for the record, and hand both to
 * `charge`, which debits and records inside one `Transaction`.
 */
#include "Store.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <ctime>

namespace {

// Every statement uses IF NOT EXISTS, so `open()` can run the script on each start against an
// existing file. The CHECK keeps balances from going negative. The composite primary keys allow
// one purchase and one favourite per user and book, and one chapter per (book, idx).
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS classes(
  id INTEGER PRIMARY KEY, group_name TEXT NOT NULL, name TEXT NOT NULL, sort INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS books(
  id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL REFERENCES classes(id), title TEXT NOT NULL,
  author TEXT NOT NULL DEFAULT '', studio TEXT NOT NULL DEFAULT '', narrator TEXT NOT NULL DEFAULT '',
  score TEXT NOT NULL DEFAULT '', intro TEXT NOT NULL DEFAULT '', price INTEGER NOT NULL DEFAULT 0,
  click INTEGER NOT NULL DEFAULT 0, time INTEGER NOT NULL DEFAULT 0, image TEXT NOT NULL DEFAULT '',
  recommend INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS books_class ON books(class_id);
CREATE TABLE IF NOT EXISTS chapters(
  book_id INTEGER NOT NULL REFERENCES books(id), idx INTEGER NOT NULL, title TEXT NOT NULL,
  clip TEXT NOT NULL, absolute INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(book_id, idx));
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, salt TEXT NOT NULL, pwhash TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '', balance INTEGER NOT NULL DEFAULT 0 CHECK(balance >= 0),
  level TEXT NOT NULL DEFAULT '', createtime INTEGER NOT NULL DEFAULT 0, last_login INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS purchases(
  user_id INTEGER NOT NULL REFERENCES users(id), book_id INTEGER NOT NULL REFERENCES books(id),
  price INTEGER NOT NULL, time INTEGER NOT NULL, PRIMARY KEY(user_id, book_id));
CREATE TABLE IF NOT EXISTS favourites(
  user_id INTEGER NOT NULL REFERENCES users(id), book_id INTEGER NOT NULL REFERENCES books(id),
  time INTEGER NOT NULL, PRIMARY KEY(user_id, book_id));
CREATE TABLE IF NOT EXISTS comments(
  id INTEGER PRIMARY KEY, book_id INTEGER NOT NULL REFERENCES books(id), username TEXT NOT NULL,
  content TEXT NOT NULL, createtime INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS comments_book ON comments(book_id);
CREATE TABLE IF NOT EXISTS presents(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, price INTEGER NOT NULL, thumb TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS gifts(
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),
  book_id INTEGER NOT NULL REFERENCES books(id), present_id INTEGER NOT NULL REFERENCES presents(id),
  price INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS suggestions(
  id INTEGER PRIMARY KEY, info TEXT NOT NULL, contact TEXT NOT NULL, time INTEGER NOT NULL);
)sql";

// Each round is one SHA-256. Changing this count changes every result, so passwords stored earlier
// would stop verifying.
constexpr int kHashRounds = 2000;

// Starts from "salt:password", then each round hashes the previous digest with the salt appended.
// The first input is text and later ones are 32-byte raw digests. The result is 64 lowercase hex
// characters, stored in pwhash and compared with `sameText`.
std::string hashPassword(const std::string &salt, const std::string &password)
{
    QByteArray digest = QByteArray::fromStdString(salt + ":" + password);
    for (int i = 0; i < kHashRounds; ++i)
        digest =
            QCryptographicHash::hash(digest + QByteArray::fromStdString(salt), QCryptographicHash::Sha256);
    return digest.toHex().toStdString();
}

std::string newSalt()
{
    // Leaving the bytes uninitialized is harmless because `fillRange` overwrites all 16: 16 / 4 =
    // 4 words of 32 bits. The hex result is 32 characters long.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex().toStdString();
}

// Constant-time comparison, so that a wrong password takes as long as a nearly right one.
bool sameText(const std::string &a, const std::string &b)
{
    // A length mismatch returns at once. Otherwise every byte is visited and differences are ORed
    // together, so the loop's time does not depend on where the first mismatch lies.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Seconds since the epoch. This is the unit of every time and createtime column written here.
int64_t now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Wraps the key in % and backslash-escapes %, _ and \, to match ESCAPE '\' in `search`. For
// example, "50%_off" becomes "%50\%\_off%", so the user's % and _ match literally.
std::string likePattern(const std::string &key)
{
    std::string pattern = "%";
    for (char c : key) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// Commits on destruction unless rolled back; used for check-then-write operations.
class Transaction
{
public:
    // IMMEDIATE takes the write lock when the transaction begins rather than at its first write.
    // The caller must hold `m_db`'s lock for the object's whole lifetime.
    explicit Transaction(Database &db) : m_db(db) { m_db.exec("BEGIN IMMEDIATE"); }
    // The outcome is decided here: COMMIT unless `rollback()` was called, so every early return
    // after construction still ends the transaction.
    ~Transaction() { m_db.exec(m_rollback ? "ROLLBACK" : "COMMIT"); }
    void rollback() { m_rollback = true; }

private:
    Database &m_db;
    bool m_rollback = false;
};

// `summaries()` reads the columns by position (0 id, 1 title, 2 score, 3 image). The trailing
// space lets WHERE or ORDER BY be appended directly.
constexpr const char *kSummary = "SELECT b.id, b.title, b.score, b.image FROM books b ";
// This correlated subquery refers to the alias b, so it only works in queries that name books as
// b.
constexpr const char *kCommentCount = "(SELECT COUNT(*) FROM comments c WHERE c.book_id = b.id)";

} // namespace

bool Store::open(const std::string &databasePath, std::string *error)
{
    if (!m_db.open(databasePath, error))
        return false;
    // The schema is created under the lock, so no other thread can query half-created tables.
    auto guard = m_db.lock();
    createSchema();
    return true;
}

void Store::createSchema()
{
    // `exec` runs the whole multi-statement script. The caller holds the lock.
    m_db.exec(kSchema);
}

void Store::setPublicBase(const std::string &base)
{
    std::lock_guard<std::mutex> guard(m_baseMutex);
    m_publicBase = base;
    while (!m_publicBase.empty() && m_publicBase.back() == '/')
        m_publicBase.pop_back();
}

std::string Store::publicBase() const
{
    // Returns a copy taken under the mutex, so the caller keeps a consistent value even if the
    // base changes.
    std::lock_guard<std::mutex> guard(m_baseMutex);
    return m_publicBase;
}

int64_t Store::parseId(const std::string &text)
{
    // Accepts 1 to 9 ASCII digits only, so the largest value is 999,999,999. Signs, spaces, empty
    // text and longer text give 0. "0042" gives 42.
    if (text.empty() || text.size() > 9)
        return 0;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<Store::BookSummary> Store::summaries(Statement &query)
{
    // Works for any query whose first four columns follow `kSummary`'s order; `purchases` relies
    // on this. The caller holds the lock.
    std::vector<BookSummary> books;
    while (query.step())
        books.push_back({query.integer(0), query.text(1), query.text(2), query.text(3)});
    return books;
}

std::vector<Store::ClassInfo> Store::classes()
{
    auto guard = m_db.lock();
    // The book count comes from a subquery per class. Ordering by sort and then id keeps the order
    // stable when sort values are equal.
    Statement query(
        m_db, "SELECT c.id, c.group_name, c.name, (SELECT COUNT(*) FROM books b WHERE b.class_id = c.id) "
              "FROM classes c ORDER BY c.sort, c.id");
    std::vector<ClassInfo> list;
    while (query.step())
        list.push_back({static_cast<int>(query.integer(0)), query.text(1), query.text(2),
                        static_cast<int>(query.integer(3))});
    return list;
}

std::vector<Store::BookSummary> Store::bookList(int classIndex, int page, int orderType)
{
    // Both the class and the page are 1-based.
    if (classIndex <= 0 || page <= 0)
        return {};
    std::string sql = std::string(kSummary) + "WHERE b.class_id = ?1 ORDER BY ";
    // Any int can be cast here. Values that are neither Hottest nor MostCommented take the default
    // branch.
    switch (static_cast<Order>(orderType)) {
    case Order::Hottest:
        sql += "b.click DESC";
        break;
    case Order::MostCommented:
        sql += std::string(kCommentCount) + " DESC";
        break;
    default:
        sql += "b.time DESC";
        break; // newest first, also for unknown orderings
    }
    // b.id DESC breaks ties in the sort key, so a book neither repeats nor vanishes between pages.
    sql += ", b.id DESC LIMIT ?2 OFFSET ?3";
    auto guard = m_db.lock();
    Statement query(m_db, sql.c_str());
    // The offset is computed in 64 bits, so a very large page number cannot overflow int. Page 3
    // skips 2 * kPageSize rows.
    query.bind(1, classIndex).bind(2, kPageSize).bind(3, static_cast<int64_t>(page - 1) * kPageSize);
    return summaries(query);
}

std::vector<Store::BookSummary> Store::ranking(Ranking kind, int page)
{
    // Only Recommend filters rows; the other rankings cover every book.
    if (page <= 0)
        return {};
    std::string sql = kSummary;
    switch (kind) {
    case Ranking::Newest:
        sql += "ORDER BY b.time DESC";
        break;
    case Ranking::Hottest:
        sql += "ORDER BY b.click DESC";
        break;
    case Ranking::CommentMost:
        sql += std::string("ORDER BY ") + kCommentCount + " DESC";
        break;
    case Ranking::Recommend:
        sql += "WHERE b.recommend > 0 ORDER BY b.recommend DESC";
        break;
    case Ranking::Rate:
        // The score is text, so it is cast to REAL to sort numerically: "10" ranks above "9.5",
        // which plain text ordering would reverse.
        sql += "ORDER BY CAST(b.score AS REAL) DESC";
        break;
    }
    sql += ", b.id DESC LIMIT ?1 OFFSET ?2";
    auto guard = m_db.lock();
    Statement query(m_db, sql.c_str());
    query.bind(1, kPageSize).bind(2, static_cast<int64_t>(page - 1) * kPageSize);
    return summaries(query);
}

std::vector<Store::BookSummary> Store::search(const std::string &key, int page, int pageSize)
{
    // Unlike the listings above, the page size comes from the caller.
    if (key.empty() || page <= 0 || pageSize <= 0)
        return {};
    auto guard = m_db.lock();
    Statement query(m_db,
                    (std::string(kSummary) +
                     "WHERE b.title LIKE ?1 ESCAPE '\\' OR b.author LIKE ?1 ESCAPE '\\' "
                     "OR b.narrator LIKE ?1 ESCAPE '\\' ORDER BY b.click DESC, b.id DESC LIMIT ?2 OFFSET ?3")
                        .c_str());
    // The one pattern bound to ?1 is used in all three LIKE clauses, so a key found in the title,
    // author or narrator matches.
    query.bind(1, likePattern(key)).bind(2, pageSize).bind(3, static_cast<int64_t>(page - 1) * pageSize);
    return summaries(query);
}

std::optional<Store::Album> Store::album(const std::string &idText)
{
    const int64_t id = parseId(idText);
    if (id == 0)
        return std::nullopt;
    // The base is read before the database lock is taken. `publicBase` locks only its own mutex.
    const std::string base = publicBase();
    auto guard = m_db.lock();
    // The inner JOIN means a book whose class row is missing reports as not found.
    Statement query(
        m_db, (std::string("SELECT b.id, b.click, b.title, b.time, b.price, b.author, b.studio, b.score, "
                           "b.intro, c.name, b.image, ") +
               kCommentCount + " FROM books b JOIN classes c ON c.id = b.class_id WHERE b.id = ?1")
                  .c_str());
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    Album album;
    // Column positions follow the SELECT list; commentCount is the `kCommentCount` subquery at
    // position 11.
    album.id = query.integer(0);
    album.click = query.integer(1);
    album.title = query.text(2);
    album.time = query.integer(3);
    album.price = static_cast<int>(query.integer(4));
    album.author = query.text(5);
    album.studio = query.text(6);
    album.score = query.text(7);
    album.intro = query.text(8);
    album.classname = query.text(9);
    album.image = query.text(10);
    album.commentCount = static_cast<int>(query.integer(11));

    Statement chapters(m_db, "SELECT idx, title, absolute FROM chapters WHERE book_id = ?1 ORDER BY idx");
    chapters.bind(1, id);
    while (chapters.step()) {
        const std::string path =
            "/audio/" + std::to_string(id) + "/" + std::to_string(chapters.integer(0)) + ".mp3";
        const std::string address = chapters.integer(2) ? base + path : "." + path;
        album.chapters.push_back(chapters.text(1) + "," + address);
    }
    // `childCount` always equals the number of chapter rows.
    album.childCount = static_cast<int>(album.chapters.size());
    return album;
}

std::optional<std::string> Store::chapterClip(int64_t bookId, int index)
{
    auto guard = m_db.lock();
    // (book_id, idx) is the primary key, so this matches one row at most.
    Statement query(m_db, "SELECT clip FROM chapters WHERE book_id = ?1 AND idx = ?2");
    query.bind(1, bookId).bind(2, index);
    if (!query.step())
        return std::nullopt;
    return query.text(0);
}

std::vector<Store::Comment> Store::comments(const std::string &bookIdText, int64_t offset, int limit)
{
    const int64_t id = parseId(bookIdText);
    // A limit of zero or below returns nothing, and a negative offset is clamped to 0 at binding.
    if (id == 0 || limit <= 0)
        return {};
    auto guard = m_db.lock();
    // Newest first. id DESC orders comments written in the same second.
    Statement query(m_db, "SELECT createtime, username, content FROM comments WHERE book_id = ?1 "
                          "ORDER BY createtime DESC, id DESC LIMIT ?2 OFFSET ?3");
    query.bind(1, id).bind(2, limit).bind(3, offset < 0 ? int64_t(0) : offset);
    std::vector<Comment> list;
    while (query.step())
        list.push_back({query.integer(0), query.text(1), query.text(2)});
    return list;
}

bool Store::addComment(const std::string &bookIdText, const std::string &username, const std::string &content)
{
    const int64_t id = parseId(bookIdText);
    if (id == 0)
        return false;
    auto guard = m_db.lock();
    // The book's existence is checked under the same lock as the insert, so a comment cannot be
    // attached to a missing book. The result is whatever `run()` reports.
    Statement book(m_db, "SELECT 1 FROM books WHERE id = ?1");
    book.bind(1, id);
    if (!book.step())
        return false;
    Statement insert(m_db,
                     "INSERT INTO comments(book_id, username, content, createtime) VALUES(?1, ?2, ?3, ?4)");
    return insert.bind(1, id).bind(2, username).bind(3, content).bind(4, now()).run();
}

std::vector<std::string> Store::searchTags()
{
    auto guard = m_db.lock();
    // Returns up to 10 non-empty narrator names, the most frequent first and ties in name order.
    Statement query(m_db, "SELECT narrator FROM books WHERE narrator <> '' GROUP BY narrator "
                          "ORDER BY COUNT(*) DESC, narrator LIMIT 10");
    std::vector<std::string> tags;
    while (query.step())
        tags.push_back(query.text(0));
    return tags;
}

void Store::addSuggestion(const std::string &info, const std::string &contact)
{
    auto guard = m_db.lock();
    Statement insert(m_db, "INSERT INTO suggestions(info, contact, time) VALUES(?1, ?2, ?3)");
    // Nothing is reported back to the caller, whatever `run()` returns.
    insert.bind(1, info).bind(2, contact).bind(3, now()).run();
}

std::optional<int64_t> Store::userId(const std::string &username)
{
    // Takes no lock. `registerUser`, `purchases`, `favourites` and `addFavourite` call it while
    // holding one.
    Statement query(m_db, "SELECT id FROM users WHERE username = ?1");
    query.bind(1, username);
    if (!query.step())
        return std::nullopt;
    return query.integer(0);
}

namespace {
Store::User readUser(Statement &query)
{
    // Reads columns 0 to 6 of `kUserColumns`. Salt and pwhash, at 7 and 8, are never copied into
    // User.
    Store::User user;
    user.id = query.integer(0);
    user.username = query.text(1);
    user.email = query.text(2);
    user.balance = static_cast<int>(query.integer(3));
    user.level = query.text(4);
    user.createtime = query.integer(5);
    user.lastLogin = query.integer(6);
    return user;
}
constexpr const char *kUserColumns =
    "SELECT id, username, email, balance, level, createtime, last_login, salt, pwhash "
    "FROM users WHERE username = ?1";
} // namespace

std::optional<Store::User> Store::authenticate(const std::string &username, const std::string &password)
{
    // The caller holds the lock. An unknown user and a wrong password both give nullopt.
    Statement query(m_db, kUserColumns);
    query.bind(1, username);
    if (!query.step() || !sameText(hashPassword(query.text(7), password), query.text(8)))
        return std::nullopt;
    return readUser(query);
}

std::optional<Store::User> Store::login(const std::string &username, const std::string &password)
{
    auto guard = m_db.lock();
    const auto user = authenticate(username, password);
    if (user) {
        // Runs under the same lock as the password check, so no other write can slip between them.
        Statement touch(m_db, "UPDATE users SET last_login = ?1 WHERE id = ?2");
        touch.bind(1, now()).bind(2, user->id).run();
    }
    return user; // reports the previous sign-in time
}

std::optional<Store::User> Store::user(const std::string &username)
{
    auto guard = m_db.lock();
    // Same columns as `authenticate`, but without the password check.
    Statement query(m_db, kUserColumns);
    query.bind(1, username);
    if (!query.step())
        return std::nullopt;
    return readUser(query);
}

bool Store::userIdExists(int64_t id)
{
    auto guard = m_db.lock();
    Statement query(m_db, "SELECT 1 FROM users WHERE id = ?1");
    query.bind(1, id);
    return query.step();
}

bool Store::registerUser(const std::string &username, const std::string &password, const std::string &email,
                         int balance, std::string *why)
{
    // Limits are in bytes of the std::string, so multi-byte UTF-8 characters count more than once.
    // The same reason text covers every length failure.
    if (username.empty() || username.size() > 64 || password.size() < 4 || password.size() > 128) {
        if (why)
            *why = "用户名不能为空，密码至少4位";
        return false;
    }
    auto guard = m_db.lock();
    // The check and the insert share one lock. The UNIQUE column would also reject a duplicate,
    // making `run()` fail.
    if (userId(username)) {
        if (why)
            *why = "用户名已存在";
        return false;
    }
    const std::string salt = newSalt();
    Statement insert(
        m_db, "INSERT INTO users(username, salt, pwhash, email, balance, level, createtime, last_login) "
              "VALUES(?1, ?2, ?3, ?4, ?5, '1', ?6, ?6)");
    insert.bind(1, username).bind(2, salt).bind(3, hashPassword(salt, password)).bind(4, email);
    // A negative starting balance is stored as 0.
    insert.bind(5, balance < 0 ? 0 : balance).bind(6, now());
    return insert.run();
}

bool Store::topUp(const std::string &username, const std::string &password, int amount)
{
    // Amounts must be between 1 and 100000. The password is verified again before crediting.
    if (amount <= 0 || amount > 100000)
        return false;
    auto guard = m_db.lock();
    const auto user = authenticate(username, password);
    if (!user)
        return false;
    Statement update(m_db, "UPDATE users SET balance = balance + ?1 WHERE id = ?2");
    // The addition happens in SQL, so the stored balance is updated from its current value, not
    // from one read earlier.
    return update.bind(1, amount).bind(2, user->id).run();
}

namespace {
// The price of a book, or none for an unknown book; the caller holds the lock.
std::optional<int> bookPrice(Database &db, int64_t bookId)
{
    // Takes no lock; `price` and `buy` call it while holding one.
    Statement query(db, "SELECT price FROM books WHERE id = ?1");
    query.bind(1, bookId);
    if (!query.step())
        return std::nullopt;
    return static_cast<int>(query.integer(0));
}
} // namespace

std::optional<int> Store::price(const std::string &bookIdText)
{
    // The parsed id is not checked; text that fails to parse looks up id 0.
    const int64_t id = parseId(bookIdText);
    auto guard = m_db.lock();
    return bookPrice(m_db, id);
}

Store::Spend Store::charge(int64_t userId, int balance, int price, Statement &record, int *balanceAfter)
{
    // This fast check uses the balance the caller read. The caller holds the database lock and has
    // already bound `record`.
    if (balance < price)
        return Spend::LowBalance;
    Transaction transaction(m_db);
    // The balance check is repeated in the update itself, so that it can never go negative.
    Statement debit(m_db, "UPDATE users SET balance = balance - ?1 WHERE id = ?2 AND balance >= ?1");
    if (!debit.bind(1, price).bind(2, userId).run() || m_db.changes() != 1 || !record.run()) {
        transaction.rollback();
        return Spend::LowBalance;
    }
    if (balanceAfter)
        *balanceAfter = balance - price;
    return Spend::Done;
}

std::optional<std::pair<int64_t, int>> Store::account(const std::string &username, int *balanceAfter)
{
    // The caller holds the lock. `balanceAfter` is written as soon as the user is found, so every
    // later failure still reports the current balance.
    Statement user(m_db, "SELECT id, balance FROM users WHERE username = ?1");
    user.bind(1, username);
    if (!user.step())
        return std::nullopt;
    if (balanceAfter)
        *balanceAfter = static_cast<int>(user.integer(1));
    return std::make_pair(user.integer(0), static_cast<int>(user.integer(1)));
}

Store::Spend Store::buy(const std::string &username, const std::string &bookIdText, int *balanceAfter)
{
    const int64_t bookId = parseId(bookIdText);
    auto guard = m_db.lock();
    // The checks run in order: unknown user is NoUser, unknown book is NoItem, a book already
    // owned is AlreadyDone, and only then the charge.
    const auto user = account(username, balanceAfter);
    if (!user)
        return Spend::NoUser;
    const auto price = bookPrice(m_db, bookId);
    if (!price)
        return Spend::NoItem;
    Statement owned(m_db, "SELECT 1 FROM purchases WHERE user_id = ?1 AND book_id = ?2");
    owned.bind(1, user->first).bind(2, bookId);
    if (owned.step())
        return Spend::AlreadyDone;
    Statement record(m_db, "INSERT INTO purchases(user_id, book_id, price, time) VALUES(?1, ?2, ?3, ?4)");
    record.bind(1, user->first).bind(2, bookId).bind(3, *price).bind(4, now());
    return charge(user->first, user->second, *price, record, balanceAfter);
}

std::optional<std::vector<Store::BookSummary>> Store::purchases(const std::string &username)
{
    auto guard = m_db.lock();
    const auto id = userId(username);
    // nullopt tells an unknown user apart from one with no purchases.
    if (!id)
        return std::nullopt;
    Statement query(
        m_db, "SELECT b.id, b.title, b.score, b.image FROM purchases p JOIN books b ON b.id = p.book_id "
              "WHERE p.user_id = ?1 ORDER BY p.time DESC, p.rowid DESC");
    query.bind(1, *id);
    return summaries(query);
}

std::optional<std::vector<int64_t>> Store::favourites(const std::string &username)
{
    auto guard = m_db.lock();
    const auto id = userId(username);
    if (!id)
        return std::nullopt;
    // Oldest favourite first.
    Statement query(m_db, "SELECT book_id FROM favourites WHERE user_id = ?1 ORDER BY time, rowid");
    query.bind(1, *id);
    std::vector<int64_t> ids;
    while (query.step())
        ids.push_back(query.integer(0));
    return ids;
}

bool Store::addFavourite(const std::string &username, int64_t bookId)
{
    auto guard = m_db.lock();
    const auto id = userId(username);
    if (!id)
        return false;
    // INSERT ... SELECT adds a row only if the book exists, and OR IGNORE skips a pair that is
    // already present. Checking changes() == 1 makes the result true only when a new row was
    // added.
    Statement insert(m_db, "INSERT OR IGNORE INTO favourites(user_id, book_id, time) "
                           "SELECT ?1, id, ?3 FROM books WHERE id = ?2");
    return insert.bind(1, *id).bind(2, bookId).bind(3, now()).run() && m_db.changes() == 1;
}

std::vector<Store::Present> Store::presents()
{
    auto guard = m_db.lock();
    Statement query(m_db, "SELECT id, name, price, thumb FROM presents ORDER BY id");
    std::vector<Present> list;
    while (query.step())
        list.push_back({static_cast<int>(query.integer(0)), query.text(1), static_cast<int>(query.integer(2)),
                        query.text(3)});
    return list;
}

Store::Spend Store::sendPresent(const std::string &username, const std::string &bookIdText,
                                const std::string &typeText, int *balanceAfter)
{
    const int64_t bookId = parseId(bookIdText);
    const int64_t presentId = parseId(typeText);
    auto guard = m_db.lock();
    const auto user = account(username, balanceAfter);
    if (!user)
        return Spend::NoUser;
    // Unlike purchases, gifts have their own id, so the same present can be sent to a book any
    // number of times.
    Statement book(m_db, "SELECT 1 FROM books WHERE id = ?1");
    book.bind(1, bookId);
    Statement present(m_db, "SELECT price FROM presents WHERE id = ?1");
    present.bind(1, presentId);
    if (!book.step() || !present.step())
        return Spend::NoItem;
    // The charge is the present's stored price, not the book's.
    const int price = static_cast<int>(present.integer(0));
    Statement record(
        m_db, "INSERT INTO gifts(user_id, book_id, present_id, price, time) VALUES(?1, ?2, ?3, ?4, ?5)");
    record.bind(1, user->first).bind(2, bookId).bind(3, presentId).bind(4, price).bind(5, now());
    return charge(user->first, user->second, price, record, balanceAfter);
}

std::vector<Store::Narrator> Store::narrators(int limit)
{
    auto guard = m_db.lock();
    // Picks the `limit` narrators with the most total clicks, ties in name order.
    Statement names(m_db, "SELECT narrator FROM books WHERE narrator <> '' GROUP BY narrator "
                          "ORDER BY SUM(click) DESC, narrator LIMIT ?1");
    names.bind(1, limit);
    std::vector<Narrator> list;
    while (names.step())
        list.push_back({names.text(0), {}});
    // Every book id is collected for each narrator, most clicked first. The lock is held through
    // both phases, so names and books come from one consistent state.
    for (Narrator &narrator : list) {
        Statement books(m_db, "SELECT id FROM books WHERE narrator = ?1 ORDER BY click DESC, id");
        books.bind(1, narrator.name);
        while (books.step())
            narrator.bookIds.push_back(books.integer(0));
    }
    return list;
}
