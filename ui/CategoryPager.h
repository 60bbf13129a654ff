#pragma once

#include "CategoryTree.h"

#include <optional>

// Which category page is shown and how its 60 books are gathered from server pages of 10,
// fetched one after another. Each load is a run of its own: a reply of an earlier run (the
// category, page or order changed meanwhile, or the same page was asked for again) is stale.
class CategoryPager
{
public:
    static constexpr int kPageSize = 60;
    static constexpr int kServerPageSize = 10;

    enum PageButton { FirstPage, PreviousPage, NextPage, LastPage };

    struct Request
    {
        int classIndex = 0;
        int order = 1;
        int serverPage = 1;
        int page = 1;
        quint64 run = 0;
    };

    // What to do after the books of a current reply were appended to the list.
    struct Next
    {
        bool clearList = false;          // the books belong to another page: drop them all
        std::optional<Request> request;  // the next server page to fetch, if any
    };

    bool hasCategory() const { return m_hasCategory; }
    const SubCategory &category() const { return m_category; }
    int order() const { return m_order; }
    int page() const { return m_page; }
    int nextServerPage() const { return m_nextServerPage; }
    int pageCount() const; // classCount / 60 rounded up, at least 1

    // A category click: it becomes current, newest first, page 1.
    void selectCategory(const SubCategory &category);
    // True when the order changed and a category is current (a reload is due).
    bool setOrder(int order);
    // True when the page changed (a reload is due); nothing happens without a category.
    bool turnPage(PageButton button);
    void setPage(int page) { m_page = page; }

    // Starts a new load of the current page at server page 1.
    Request restart();
    bool isCurrent(const Request &request) const { return request.run == m_run && m_hasCategory; }
    // listSize: the number of books in the list after the reply's books were appended.
    Next afterReply(int listSize);

private:
    Request request() const;

    bool m_hasCategory = false;
    SubCategory m_category;
    int m_order = 1;
    int m_page = 1;
    int m_nextServerPage = 1;
    quint64 m_run = 0;
};
