#pragma once

#include "BookEntity.h"
#include "PersonalService.h"
#include "PlayListBase.h"

#include <QStringList>
#include <functional>

class QAction;

// A play list of books: book items (title, book id in role 32) with their chapters below,
// played as network locations in one play order across all books. It carries the context
// menu actions the history and the favourites share: buying and downloading a whole book,
// the jump to the book's page, and collapsing.
class BookPlayList : public PlayListBase
{
    Q_OBJECT
public:
    ~BookPlayList() override;

    const QList<BookEntity> &bookList() const { return books; }
    const QStringList &titleList() const { return titles; }

    // The actions of the context menu for item (none for no item); sets the menu's item.
    // The menu itself is shown by on_treeWidget_customContextMenuRequested.
    QList<QAction *> prepareContextMenu(QTreeWidgetItem *item);

    // Finds the downloaded file of a chapter: (web address, book id) -> path, empty when the
    // chapter was not downloaded. Installed by the window; without it chapters stream.
    using LocalCopyLookup = std::function<QString(const QString &address, const QString &bookId)>;
    static void setLocalCopyLookup(LocalCopyLookup lookup);

signals:
    void signal_jumpToDownPage(QString bookId);
    void signal_downSong(QString url, QString id, QString title); // kept for wiring; never emitted

public slots:
    void on_treeWidget_customContextMenuRequested(QPoint pos);
    void slotActionThrink();
    void slotActionDownAll();
    void slotDownBook();
    void slotBuyFinished(QString json, bool isSuccess);
    // A buy that never got its answer ends as a failed one.
    void slotBuyFailed(PersonalService::RequestKind kind, ServiceFailure failure);
    void slotActionJumpToDownPage();

protected:
    explicit BookPlayList(const QString &objectName, QWidget *parent = nullptr);

    // Playable form of a stored chapter address: http and https addresses as stored,
    // site-relative ones ("./...") as full addresses on the site; nothing else.
    QString playableAddress(const QString &stored) const override;
    int openKind() const override { return 1; }
    QString localCopyOf(const QString &stored, const QString &address) const override;

    // Actions offered on a book item, in menu order.
    virtual QList<QAction *> bookActions() const;

    // Creates the book's item with one chapter item per chapter (numbered on and appended
    // to the play order), inserts it after the other books and appends the book to books.
    QTreeWidgetItem *appendBook(const BookEntity &book, const QList<ChapterEntry> &chapters);
    QTreeWidgetItem *appendBook(const BookEntity &book) { return appendBook(book, chaptersOf(book)); }
    // The entries of the book that are chapters, in order.
    static QList<ChapterEntry> chaptersOf(const BookEntity &book);
    static QTreeWidgetItem *bookItemOf(QTreeWidgetItem *item);
    // Empties books, titles, the play order and the tree.
    void clearBooks();

    QStringList titles;
    QList<BookEntity> books;
    QTreeWidgetItem *contextItem = nullptr;
    QAction *actionDownAll = nullptr;
    QAction *actionJump = nullptr;
    QAction *actionThrink = nullptr;
    QAction *actionCollapseAll = nullptr;
    QString downloadBookId;
    int downloadIndex = 0;
    QTimer downloadTimer;

private:
    // What a whole-book download queues, taken when it starts, so that later changes to the
    // tree cannot pull the items from under the running timer.
    QString downloadTitle;
    QStringList downloadAddresses;
};
