#pragma once

#include "Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The service's state and every operation on it: catalogue queries for the SOAP service,
// account operations for the web API. All methods are safe to call from any thread.
class Store
{
public:
    static constexpr int kPageSize = 10; // books per catalogue page

    struct ClassInfo
    {
        int index = 0;
        std::string group, name;
        int count = 0;
    };
    struct BookSummary
    {
        int64_t id = 0;
        std::string title, score, image;
    };
    struct Album
    {
        int64_t id = 0, click = 0, time = 0;
        int commentCount = 0, childCount = 0, price = 0;
        std::string title, author, studio, score, intro, classname, image;
        std::vector<std::string> chapters; // "title,address" lines
    };
    struct Comment
    {
        int64_t createtime = 0;
        std::string username, content;
    };
    struct User
    {
        int64_t id = 0, createtime = 0, lastLogin = 0;
        int balance = 0;
        std::string username, email, level;
    };
    struct Present
    {
        int id = 0;
        std::string name;
        int price = 0;
        std::string thumb;
    };
    struct Narrator
    {
        std::string name;
        std::vector<int64_t> bookIds;
    };

    enum class Ranking
    {
        Newest,
        Hottest,
        CommentMost,
        Recommend,
        Rate
    };
    enum class Order
    {
        Newest = 1,
        Hottest = 2,
        MostCommented = 3
    };
    enum class Spend
    {
        Done,
        AlreadyDone,
        LowBalance,
        NoUser,
        NoItem
    };

    bool open(const std::string &databasePath, std::string *error = nullptr);
    Database &database() { return m_db; }

    // Absolute site address ("http://host:port", no trailing slash) used for chapters
    // whose address is stored as an absolute one.
    void setPublicBase(const std::string &base);
    std::string publicBase() const;

    // Catalogue
    std::vector<ClassInfo> classes();
    std::vector<BookSummary> bookList(int classIndex, int page, int orderType);
    std::vector<BookSummary> ranking(Ranking kind, int page);
    std::vector<BookSummary> search(const std::string &key, int page, int pageSize);
    std::optional<Album> album(const std::string &idText);
    std::optional<std::string> chapterClip(int64_t bookId, int index);
    std::vector<Comment> comments(const std::string &bookIdText, int64_t offset, int limit);
    bool addComment(const std::string &bookIdText, const std::string &username, const std::string &content);
    std::vector<std::string> searchTags();
    void addSuggestion(const std::string &info, const std::string &contact);

    // Accounts
    std::optional<User> login(const std::string &username, const std::string &password);
    std::optional<User> user(const std::string &username);
    bool userIdExists(int64_t id);
    bool registerUser(const std::string &username, const std::string &password, const std::string &email,
                      int balance, std::string *why = nullptr);
    bool topUp(const std::string &username, const std::string &password, int amount);
    std::optional<int> price(const std::string &bookIdText);
    Spend buy(const std::string &username, const std::string &bookIdText, int *balanceAfter = nullptr);
    std::optional<std::vector<BookSummary>> purchases(const std::string &username);
    std::optional<std::vector<int64_t>> favourites(const std::string &username);
    bool addFavourite(const std::string &username, int64_t bookId);
    std::vector<Present> presents();
    Spend sendPresent(const std::string &username, const std::string &bookIdText, const std::string &typeText,
                      int *balanceAfter = nullptr);
    std::vector<Narrator> narrators(int limit);

    // A strictly positive decimal id of at most 9 digits; anything else gives 0.
    static int64_t parseId(const std::string &text);

private:
    void createSchema();
    std::vector<BookSummary> summaries(Statement &query);
    std::optional<int64_t> userId(const std::string &username);
    std::optional<User> authenticate(const std::string &username, const std::string &password);
    // (id, balance) of a user; the balance also goes to balanceAfter when given.
    std::optional<std::pair<int64_t, int>> account(const std::string &username, int *balanceAfter);
    // Takes price from the user's balance and runs record, both or neither.
    Spend charge(int64_t userId, int balance, int price, Statement &record, int *balanceAfter);

    Database m_db;
    mutable std::mutex m_baseMutex;
    std::string m_publicBase;
};
