#include "ListHistory.h"

#include <QPointer>

#include "VLCPlayer.h"

#include <QAction>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Listened chapters are drawn dimmed with a check mark; their accessible name says so.
const QString listenedMark = QStringLiteral("已听完");

} // namespace

ListHistory::ListHistory(QWidget *parent) : BookPlayList(QStringLiteral("ListHistory"), parent)
{
    actionDel = new QAction(QStringLiteral("删除"), this);
    actionDelAll = new QAction(QStringLiteral("清空"), this);
    actionResume = new QAction(QStringLiteral("继续播放"), this);
    connect(actionResume, &QAction::triggered, this, &ListHistory::slotActionResume);
    // A double-click on a chapter starts that chapter (the base list's own connection); one
    // on a book continues the book at its place.
    connect(treeWidget, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item && !item->parent())
            resumeItem(item);
    });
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
    return {actionResume, actionDel, actionDelAll, actionDownAll, actionJump};
}

QList<HistoryFile::Book> ListHistory::booksInTree() const
{
    QList<HistoryFile::Book> list;
    for (int b = 0; b < treeWidget->topLevelItemCount(); ++b) {
        const QTreeWidgetItem *bookItem = treeWidget->topLevelItem(b);
        HistoryFile::Book book{bookItem->text(0), bookItem->data(0, AddressRole).toString(), {},
                               bookItem->data(0, LastUrlRole).toString(), bookItem->data(0, LastSecondRole).toInt()};
        for (int i = 0; i < bookItem->childCount(); ++i) {
            const QTreeWidgetItem *chapter = bookItem->child(i);
            book.chapters.append({chapter->text(0), addressOf(chapter), chapter->data(0, ListenedRole).toBool()});
        }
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
    notePlace();
    if (booksDocument.isEmpty())
        booksDocument = HistoryFile::serializeBooks(booksInTree());
    postSave();
}

void ListHistory::notePlace()
{
    // A resume still on its way: the place stays where it was until the chapter is back.
    if (resumeStart >= 0 && resumeStart == startCount)
        return;
    QTreeWidgetItem *chapter = chapterItems.value(currentIndex, nullptr);
    QTreeWidgetItem *bookItem = chapter ? chapter->parent() : nullptr;
    if (!bookItem)
        return;
    const int second = player->timeSeconds();
    const qint64 length = player->lengthSeconds();
    // The place is kept by the chapter's address as listed (a downloaded chapter plays from
    // its file, the place names its web address).
    const QString address = addressOf(chapter);
    bool changed = false;
    if (bookItem->data(0, LastUrlRole).toString() != address) {
        bookItem->setData(0, LastUrlRole, address);
        // The books are written again for a new chapter only; within one chapter the file's
        // position (curr_play) carries the second, which the reader gives to its book.
        booksDocument.clear();
        changed = true;
    }
    if (bookItem->data(0, LastSecondRole).toInt() != second) {
        bookItem->setData(0, LastSecondRole, second);
        changed = true;
    }
    // Heard to its end: within its last 10 s, or its last tenth for a chapter under 100 s (so
    // that a short chapter is not marked as soon as it starts), and at least its last 2 s,
    // which it plays before the list moves on at one second before its end.
    const int tail = int(qMin<qint64>(10, qMax<qint64>(2, length / 10)));
    if (length > 0 && second >= length - tail && !chapter->data(0, ListenedRole).toBool()) {
        chapter->setData(0, ListenedRole, true);
        showListened(chapter);
        booksDocument.clear();
        changed = true;
    }
    if (changed)
        emit signal_bookPlaceChanged(bookItem->data(0, AddressRole).toString());
}

void ListHistory::showListened(QTreeWidgetItem *chapter)
{
    chapter->setForeground(0, chapter->treeWidget() ? chapter->treeWidget()->palette().brush(QPalette::Disabled, QPalette::Text)
                                                    : QBrush(Qt::gray));
    if (chapter->treeWidget())
        chapter->setIcon(0, chapter->treeWidget()->style()->standardIcon(QStyle::SP_DialogApplyButton));
    chapter->setData(0, Qt::AccessibleTextRole, chapter->text(0) + QLatin1Char(' ') + listenedMark);
    chapter->setData(0, Qt::AccessibleDescriptionRole, listenedMark);
    chapter->setToolTip(0, listenedMark);
}

ListHistory::Place ListHistory::placeOf(const QString &bookId) const
{
    for (int b = 0; b < treeWidget->topLevelItemCount(); ++b) {
        const QTreeWidgetItem *bookItem = treeWidget->topLevelItem(b);
        if (bookItem->data(0, AddressRole).toString() != bookId)
            continue;
        const QString last = bookItem->data(0, LastUrlRole).toString();
        for (int i = 0; !last.isEmpty() && i < bookItem->childCount(); ++i) {
            if (addressOf(bookItem->child(i)) == last)
                return {i + 1, bookItem->data(0, LastSecondRole).toInt()};
        }
        return {};
    }
    return {};
}

QSet<QString> ListHistory::listenedOf(const QString &bookId) const
{
    QSet<QString> listened;
    for (int b = 0; b < treeWidget->topLevelItemCount(); ++b) {
        const QTreeWidgetItem *bookItem = treeWidget->topLevelItem(b);
        if (bookItem->data(0, AddressRole).toString() != bookId)
            continue;
        for (int i = 0; i < bookItem->childCount(); ++i) {
            if (bookItem->child(i)->data(0, ListenedRole).toBool())
                listened.insert(addressOf(bookItem->child(i)));
        }
    }
    return listened;
}

QString ListHistory::placeText(const Place &place)
{
    if (!place.isSet())
        return QString();
    const int second = qMax(place.second, 0);
    return QStringLiteral("上次听到：第%1集 %2:%3")
        .arg(place.chapterNumber)
        .arg(second / 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'));
}

bool ListHistory::resumeBook(const QString &bookId)
{
    if (!loaded)
        loadList();
    for (int b = 0; b < treeWidget->topLevelItemCount(); ++b) {
        QTreeWidgetItem *bookItem = treeWidget->topLevelItem(b);
        if (bookItem->data(0, AddressRole).toString() == bookId)
            return resumeItem(bookItem);
    }
    return false;
}

void ListHistory::slotActionResume()
{
    if (QTreeWidgetItem *bookItem = bookItemOf(contextItem))
        resumeItem(bookItem);
}

bool ListHistory::resumeItem(QTreeWidgetItem *bookItem)
{
    if (!bookItem || bookItem->childCount() == 0)
        return false;
    const QString last = bookItem->data(0, LastUrlRole).toString();
    QTreeWidgetItem *chapter = bookItem->child(0);
    int second = 0;
    for (int i = 0; !last.isEmpty() && i < bookItem->childCount(); ++i) {
        if (addressOf(bookItem->child(i)) == last) {
            chapter = bookItem->child(i);
            second = bookItem->data(0, LastSecondRole).toInt();
            break;
        }
    }
    hostStopAllLists();
    const bool started = startAt(chapter, second);
    hostSetPlayState(started);
    return started;
}

bool ListHistory::startAt(QTreeWidgetItem *chapter, int second)
{
    treeWidget->setCurrentItem(chapter);
    currentIndex = indexOf(chapter);
    updateNextItem();
    if (!startItem(chapter))
        return false; // an address that is not playable is never opened
    if (second > 3) {
        resumeSecond = second;
        resumePosition = {chapter->text(0), addressOf(chapter), second};
        resumeStart = startCount;
        resumeClock.start();
        resumeTimer.start();
    }
    return true;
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
        QTreeWidgetItem *bookItem = appendBook(entity, chapters);
        bool playingHere = false;
        for (int i = 0; i < bookItem->childCount() && i < book.chapters.size(); ++i) {
            if (book.chapters[i].listened) {
                bookItem->child(i)->setData(0, ListenedRole, true);
                showListened(bookItem->child(i));
            }
            playingHere = playingHere || (file.current.isSet() && book.chapters[i].url == file.current.url);
        }
        // The position of the chapter that was playing is newer than its book's place.
        const QString lastUrl = playingHere ? file.current.url : book.lastUrl;
        if (!lastUrl.isEmpty()) {
            bookItem->setData(0, LastUrlRole, lastUrl);
            bookItem->setData(0, LastSecondRole, playingHere ? file.current.second : book.lastSecond);
        }
    }

    booksDocument.clear();

    const HistoryFile::Position &resume = file.current;
    if (!resume.isSet())
        return;
    QTreeWidgetItem *chapter = nullptr;
    for (QTreeWidgetItem *item : std::as_const(chapterItems)) {
        if (addressOf(item) == resume.url) {
            chapter = item;
            break;
        }
    }
    if (chapter) {
        if (startAt(chapter, resume.second))
            hostSetPlayState(true);
        return;
    }
    // A position whose chapter is no longer listed still resumes, as before.
    if (!startAddress(resume.url))
        return;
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
