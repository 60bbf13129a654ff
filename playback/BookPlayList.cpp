/*
 * Keeps a two-level tree of books and their chapters and serves its context menu. The menu stores
 * the clicked item, and the chosen action resolves it to its book. A whole-book download sends a
 * buy request to the personal service; on success a one-second timer hands one chapter per tick to
 * the list host.
 */
#include "BookPlayList.h"

#include "ListHost.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "VLCPlayer.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>

BookPlayList::BookPlayList(const QString &objectName, QWidget *parent) : PlayListBase(objectName, parent)
{
    // Without the custom policy the tree never emits customContextMenuRequested, and no menu would
    // appear.
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeWidget, &QTreeWidget::customContextMenuRequested, this,
            &BookPlayList::on_treeWidget_customContextMenuRequested);
    actionDownAll = new QAction(QStringLiteral("下载全集"), this);
    actionJump = new QAction(QStringLiteral("转到作品页"), this);
    actionThrink = new QAction(QStringLiteral("收缩本集"), this);
    actionCollapseAll = new QAction(QStringLiteral("收缩全部"), this);
    connect(actionDownAll, &QAction::triggered, this, &BookPlayList::slotActionDownAll);
    connect(actionJump, &QAction::triggered, this, &BookPlayList::slotActionJumpToDownPage);
    connect(actionThrink, &QAction::triggered, this, &BookPlayList::slotActionThrink);
    connect(actionCollapseAll, &QAction::triggered, treeWidget, &QTreeWidget::collapseAll);
    connect(&downloadTimer, &QTimer::timeout, this, &BookPlayList::slotDownBook);
}

BookPlayList::~BookPlayList() = default;

namespace {

// One lookup held for the whole process, so every book list, history and favourites alike, sees
// what setLocalCopyLookup installed.
BookPlayList::LocalCopyLookup &localCopyLookup()
{
    static BookPlayList::LocalCopyLookup lookup;
    return lookup;
}

} // namespace

void BookPlayList::setLocalCopyLookup(LocalCopyLookup lookup)
{
    localCopyLookup() = std::move(lookup);
}

QString BookPlayList::localCopyOf(const QString &stored, const QString &address) const
{
    // Returns the lookup result for the first chapter with a parent whose stored address matches,
    // passing its parent's id as the book id; empty when no lookup is installed or nothing
    // matches.
    if (!localCopyLookup())
        return QString();
    for (const QTreeWidgetItem *chapter : chapterItems) {
        if (chapter->parent() && addressOf(chapter) == stored)
            return localCopyLookup()(address, chapter->parent()->data(0, AddressRole).toString());
    }
    return QString();
}

QString BookPlayList::playableAddress(const QString &stored) const
{
    // Only web addresses reach the engine: a "file:" or any other scheme named by the
    // server would make libvlc open something on this machine.
    return playableChapterAddress(stored);
}

QList<QAction *> BookPlayList::bookActions() const
{
    return {actionDownAll, actionJump};
}

QTreeWidgetItem *BookPlayList::bookItemOf(QTreeWidgetItem *item)
{
    // Climbs to the top-level item, so a chapter yields its book, a book yields itself, and null
    // stays null.
    while (item && item->parent())
        item = item->parent();
    return item;
}

QList<ChapterEntry> BookPlayList::chaptersOf(const BookEntity &book)
{
    QList<ChapterEntry> entries;
    for (const QString &line : book.chapters) {
        const ChapterEntry entry = readChapterEntry(line);
        if (entry.isChapter)
            entries.append(entry);
    }
    return entries;
}

QTreeWidgetItem *BookPlayList::appendBook(const BookEntity &book, const QList<ChapterEntry> &chapters)
{
    auto *bookItem = new QTreeWidgetItem(QStringList(book.title));
    bookItem->setData(0, AddressRole, book.id);
    for (const ChapterEntry &entry : chapters) {
        auto *chapter = new QTreeWidgetItem(bookItem, QStringList(entry.title));
        chapter->setData(0, AddressRole, entry.address);
        // The index continues across books: after a first book of 3 chapters (0 to 2), the next
        // book's first chapter gets 3.
        chapter->setData(0, IndexRole, int(chapterItems.size()));
        chapterItems.append(chapter);
    }
    treeWidget->addTopLevelItem(bookItem);
    books.append(book);
    return bookItem;
}

void BookPlayList::clearBooks()
{
    currentIndex = 0;
    books.clear();
    titles.clear();
    chapterItems.clear();
    urlTitles.clear();
    // Reset because the clear below deletes every item these could point to.
    nextItem = nullptr;
    contextItem = nullptr;
    treeWidget->clear();
}

QList<QAction *> BookPlayList::prepareContextMenu(QTreeWidgetItem *item)
{
    // Kept even when null, so the action slots then find no book and do nothing.
    contextItem = item;
    if (!item)
        return {};
    if (isChapterItem(item))
        return {actionThrink, actionCollapseAll};
    return bookActions();
}

void BookPlayList::on_treeWidget_customContextMenuRequested(QPoint pos)
{
    // pos is in viewport coordinates, as itemAt expects; the menu opens at the global cursor
    // position and exec blocks until it closes.
    const QList<QAction *> actions = prepareContextMenu(treeWidget->itemAt(pos));
    if (actions.isEmpty())
        return;
    QMenu menu(this);
    menu.addActions(actions);
    menu.exec(QCursor::pos());
}

void BookPlayList::slotActionThrink()
{
    if (QTreeWidgetItem *book = bookItemOf(contextItem))
        book->setExpanded(false);
}

void BookPlayList::slotActionJumpToDownPage()
{
    if (QTreeWidgetItem *book = bookItemOf(contextItem))
        emit signal_jumpToDownPage(book->data(0, AddressRole).toString());
}

void BookPlayList::slotActionDownAll()
{
    QTreeWidgetItem *book = bookItemOf(contextItem);
    if (!book)
        return;
    PersonalService *service = PersonalService::instance();
    // When not signed in, the host's login button is pressed; the buy request below is still sent
    // without waiting for the login.
    if (!service->loggedIn()) {
        if (ListHost *host = ListHost::instance())
            host->on_loginBtn_clicked();
    }
    // A running download is stopped so the new book's queue replaces it; the addresses are copied
    // now rather than read from the tree on each tick.
    downloadTimer.stop();
    downloadBookId = book->data(0, AddressRole).toString();
    downloadTitle = book->text(0);
    downloadAddresses.clear();
    for (int i = 0; i < book->childCount(); ++i)
        downloadAddresses.append(addressOf(book->child(i)));
    downloadIndex = 0;
    // UniqueConnection keeps a second click before the answer from connecting the slot twice;
    // slotBuyFinished drops both connections again.
    connect(service, &PersonalService::doBuyFinished, this, &BookPlayList::slotBuyFinished, Qt::UniqueConnection);
    connect(service, &PersonalService::signalRequestFailed, this, &BookPlayList::slotBuyFailed, Qt::UniqueConnection);
    service->buyBook(downloadBookId);
}

void BookPlayList::slotBuyFailed(PersonalService::RequestKind kind, ServiceFailure)
{
    // Only failures of the two buy requests end the attempt; other request kinds are ignored.
    if (kind == PersonalService::BuyCheck || kind == PersonalService::BuyDo)
        slotBuyFinished(QString(), false);
}

void BookPlayList::slotBuyFinished(QString, bool isSuccess)
{
    disconnect(PersonalService::instance(), &PersonalService::doBuyFinished, this, &BookPlayList::slotBuyFinished);
    disconnect(PersonalService::instance(), &PersonalService::signalRequestFailed, this, &BookPlayList::slotBuyFailed);
    if (isSuccess) {
        MessageBoxHelper::information(this, QStringLiteral("提示"), QStringLiteral("购买成功！"));
        // One chapter per second, from the start of the copied list.
        downloadTimer.start(1000);
    } else {
        MessageBoxHelper::information(this, QStringLiteral("提示"), QStringLiteral("购买失败！"));
    }
}

void BookPlayList::slotDownBook()
{
    if (downloadIndex >= downloadAddresses.size()) {
        downloadTimer.stop();
        return;
    }
    // The index moves on before the check, so an unplayable chapter is skipped; with 3 chapters,
    // ticks handle 0, 1 and 2, and the fourth stops the timer.
    const QString address = downloadAddresses.value(downloadIndex++);
    const QString url = playableChapterAddress(address);
    if (url.isEmpty())
        return;
    if (ListHost *host = ListHost::instance())
        host->slotDownSong(url, downloadBookId, downloadTitle, true);
}
