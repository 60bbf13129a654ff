/*
 * Keeps the current category, order, page and server-page cursor for a category list. A click or
 * button changes the state and returns whether a reload is due; restart then bumps the run and
 * yields the first request. After each reply, afterReply decides whether the list must be cleared
 * and which server page to fetch next, until 60 books are shown. isCurrent drops replies from
 * older runs.
 */
#include "CategoryPager.h"

#include <algorithm>

namespace {
// Rounds up for positive b: ceilDiv(125, 60) is 3.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }
} // namespace

int CategoryPager::pageCount() const { return std::max(1, ceilDiv(m_category.classCount, kPageSize)); }

void CategoryPager::selectCategory(const SubCategory &category)
{
    m_hasCategory = true;
    m_category = category;
    m_order = 1;
    m_page = 1;
}

bool CategoryPager::setOrder(int order)
{
    if (order == m_order)
        return false;
    m_order = order;
    return m_hasCategory;
}

bool CategoryPager::turnPage(PageButton button)
{
    if (!m_hasCategory)
        return false;
    int page = m_page;
    switch (button) {
    case FirstPage: page = 1; break;
    case PreviousPage: page = std::max(1, m_page - 1); break;
    case NextPage: page = std::min(pageCount(), m_page + 1); break;
    case LastPage: page = pageCount(); break;
    }
    if (page == m_page)
        return false;
    m_page = page;
    return true;
}

CategoryPager::Request CategoryPager::request() const
{
    return Request{m_category.classIndex, m_order, m_nextServerPage, m_page, m_run};
}

CategoryPager::Request CategoryPager::restart()
{
    ++m_run;
    m_nextServerPage = 1;
    return request();
}

CategoryPager::Next CategoryPager::afterReply(int listSize)
{
    Next next;
    // The reply's server page and the shown page, as 1-based book numbers. For server page 7,
    // firstBook is 61; for page 2, lastBook is 120 and the page spans books 61 to 120.
    const int firstBook = kServerPageSize * m_nextServerPage - (kServerPageSize - 1);
    const int lastBook = kPageSize * m_page;
    // A server page outside the shown page's books makes the list wrong, so it is emptied and the
    // cursor jumps to the page's first server page: (120 - 59) / 10 + 1 = 7.
    if (firstBook < lastBook - (kPageSize - 1) || firstBook > lastBook) {
        next.clearList = true;
        listSize = 0;
        m_nextServerPage = (lastBook - (kPageSize - 1)) / kServerPageSize + 1;
    } else if (listSize < kPageSize) {
        ++m_nextServerPage;
    }
    // Fetching goes on while the list is short, without passing the page's last server page (120 /
    // 10 = 12) or the category's last: with a classCount of 65 that is server page 7.
    if (listSize < kPageSize && m_nextServerPage <= lastBook / kServerPageSize
        && m_nextServerPage <= ceilDiv(m_category.classCount, kServerPageSize))
        next.request = request();
    return next;
}
