#include "ListHistory.h"

#include <QPointer>

#include "VLCPlayer.h"

#include <QAction>
#include <QTreeWidget>

ListHistory::ListHistory(QWidget *parent) : BookPlayList(QStringLiteral("ListHistory"), parent)
{
    actionDel = new QAction(QStringLiteral("删除"), this);
    actionDelAll = new QAction(QStringLiteral("清空"), this);
    connect(actionDel, &QAction::triggered, this, &ListHistory::slotActionDelSel);
    connect(actionDelAll, &QAction::triggered, this, &ListHistory::slotActionDelAll);

    bookSaveDelay.setSingleShot(true);
    bookSaveDelay.setInterval(200);
    connect(&bookSaveDelay, &QTimer::timeout, this, &ListHistory::postSave);
    resumeTimer.setInterval(100);
    connect(&resumeTimer, &QTimer::timeout, this, &ListHistory::resumeStep);
    saveTimer.setInterval(1000);
    connect(&saveTimer, &QTimer::timeout, this, &ListHistory::saveTick);
    saveTimer.start();
    QTimer::singleShot(500, this, &ListHistory::loadList);
}

ListHistory::~ListHistory()
{
    if (bookSaveDelay.isActive())
        postSave();
}

ListHistory *ListHistory::instance()
{
    // The window that shows the list owns it; should the window go, the next caller
    // gets a fresh list instead of a dangling one.
    static QPointer<ListHistory> shared;
    if (!shared)
        shared = new ListHistory();
    return shared;
}

QList<QAction *> ListHistory::bookActions() const
{
    return {actionDel, actionDelAll, actionDownAll, actionJump};
}

QList<HistoryFile::Book> ListHistory::booksInTree() const
{
    QList<HistoryFile::Book> list;
    for (int b = 0; b < treeWidget->topLevelItemCount(); ++b) {
        const QTreeWidgetItem *bookItem = treeWidget->topLevelItem(b);
        HistoryFile::Book book{bookItem->text(0), bookItem->data(0, AddressRole).toString(), {}};
        for (int i = 0; i < bookItem->childCount(); ++i)
            book.chapters.append({bookItem->child(i)->text(0), addressOf(bookItem->child(i))});
        list.append(book);
    }
    return list;
}

HistoryFile::Position ListHistory::position() const
{
    // Until the resumed chapter is back at its second, the stored point stays as it was.
    if (resumeStart >= 0 && resumeStart == startCount)
        return resumePosition;
    if (player->state() == VLCPlayer::Playing) {
        if (const QTreeWidgetItem *current = chapterItems.value(currentIndex, nullptr))
            return {current->text(0), addressOf(current), player->timeSeconds()};
    }
    return {};
}

void ListHistory::saveBooks()
{
    booksDocument = HistoryFile::serializeBooks(booksInTree());
    // Replacing the file waits for the disk, which would hold up libvlc opening the chapter
    // just started; the write follows a moment later.
    bookSaveDelay.start();
}

void ListHistory::postSave()
{
    bookSaveDelay.stop();
    writer.post(path, HistoryFile::withPosition(booksDocument, position()));
}

bool ListHistory::saveList()
{
    bookSaveDelay.stop();
    booksDocument = HistoryFile::serializeBooks(booksInTree());
    return writer.writeNow(path, HistoryFile::withPosition(booksDocument, position()));
}

void ListHistory::saveTick()
{
    if (player->state() != VLCPlayer::Playing)
        return;
    const int index = indexOfLocation(player->location());
    if (index >= 0)
        currentIndex = index;
    // Only the position moved: the books are written as last time, and the file is
    // replaced off the GUI thread.
    if (booksDocument.isEmpty())
        booksDocument = HistoryFile::serializeBooks(booksInTree());
    postSave();
}

void ListHistory::loadList()
{
    if (loaded)
        return;
    loaded = true;
    HistoryFile::Contents file;
    if (!HistoryFile::load(path, &file))
        return;
    for (const HistoryFile::Book &book : file.books) {
        BookEntity entity;
        entity.title = book.title;
        entity.id = book.bookId;
        // Every stored chapter is listed, as written.
        QList<ChapterEntry> chapters;
        for (const HistoryFile::Chapter &chapter : book.chapters) {
            chapters.append({true, chapter.name, chapter.url});
            entity.chapters.append(chapter.name + QLatin1Char(',') + chapter.url);
        }
        titles.append(book.title);
        appendBook(entity, chapters);
    }

    booksDocument.clear();

    const HistoryFile::Position &resume = file.current;
    if (!resume.isSet())
        return;
    for (QTreeWidgetItem *item : std::as_const(chapterItems)) {
        if (addressOf(item) == resume.url) {
            treeWidget->setCurrentItem(item);
            currentIndex = indexOf(item);
            updateNextItem();
            break;
        }
    }
    if (!startAddress(resume.url))
        return; // an address that is not playable is never opened
    if (resume.second > 3) {
        resumeSecond = resume.second;
        resumePosition = resume;
        resumeStart = startCount;
        resumeClock.start();
        resumeTimer.start();
    }
    hostSetPlayState(true);
}

void ListHistory::resumeStep()
{
    // A slow stream may take long to start; past this the resume is given up.
    constexpr qint64 resumeLimitMs = 60000;
    if (resumeStart != startCount || resumeClock.elapsed() > resumeLimitMs) {
        resumeTimer.stop();
        resumeStart = -1;
        return;
    }
    if (player->state() != VLCPlayer::Playing)
        return;
    resumeTimer.stop();
    slotPlaySecond();
}

void ListHistory::slotPlaySecond()
{
    // Another chapter may have been started meanwhile; the stored second is not its own.
    if (resumeStart != startCount)
        return;
    resumeStart = -1;
    const int position = player->timeSeconds();
    emit signal_changeTitle(titleFor(player->location()), clockText(position),
                            QString::number(player->lengthSeconds() - 1));
    player->setTimeSeconds(resumeSecond - 2);
    lastHeardSecond = resumeSecond - 2;
}

void ListHistory::OnAddPlayList(QString storyTitle, QString storyUrl, BookEntity book)
{
    // A book started before the history was read would otherwise be saved over it.
    if (!loaded)
        loadList();
    if (urlTitles.contains(storyUrl) || titles.contains(storyTitle))
        return;
    titles.append(storyTitle);
    hostStopAllLists();
    hostSetPlayState(false);

    const int first = int(chapterItems.size());
    QTreeWidgetItem *bookItem = appendBook(book);
    for (int i = first; i < chapterItems.size(); ++i) {
        QTreeWidgetItem *chapter = chapterItems[i];
        const QString stored = addressOf(chapter);
        const QString playable = playableAddress(stored);
        if (storyUrl.isEmpty())
            storyUrl = stored;
        else if (storyUrl == QLatin1String("/"))
            storyUrl = playable.isEmpty() ? stored : playable;
        if (stored != storyUrl && (playable.isEmpty() || playable != storyUrl))
            continue;
        if (!playable.isEmpty())
            urlTitles.insert(playable, storyTitle);
        if (startAddress(stored))
            hostSetPlayState(true);
        currentIndex = i;
        treeWidget->setCurrentItem(chapter);
        break;
    }

    updateNextItem();
    treeWidget->setCurrentItem(bookItem);
    treeWidget->collapseAll();
    bookItem->setExpanded(true);
    saveBooks();
}

void ListHistory::slotActionDelSel()
{
    QTreeWidgetItem *bookItem = bookItemOf(contextItem);
    if (!bookItem)
        return;
    QTreeWidgetItem *playing = chapterItems.value(currentIndex, nullptr);
    bool playingRemoved = false;
    for (int i = 0; i < bookItem->childCount(); ++i) {
        QTreeWidgetItem *chapter = bookItem->child(i);
        chapterItems.removeOne(chapter);
        if (chapter == playing)
            playingRemoved = true;
        // Forget the book's titles so that it can be started again in this run.
        urlTitles.remove(addressOf(chapter));
        urlTitles.remove(playableAddress(addressOf(chapter)));
    }
    // books and titles run parallel to the book items.
    const int row = treeWidget->indexOfTopLevelItem(bookItem);
    if (row < books.size())
        books.removeAt(row);
    if (row < titles.size())
        titles.removeAt(row);
    delete treeWidget->takeTopLevelItem(row);
    contextItem = nullptr;
    renumber();
    if (playingRemoved) {
        player->stop();
        currentIndex = 0;
        nextItem = nullptr;
    } else {
        currentIndex = playing ? indexOf(playing) : 0;
        if (nextItem)
            updateNextItem();
    }
    saveBooks();
}

void ListHistory::slotActionDelAll()
{
    clearBooks();
    player->stop();
    saveBooks();
}
