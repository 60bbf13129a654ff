#include "ListFavorite.h"

#include <QPointer>

#include "VLCPlayer.h"

ListFavorite::ListFavorite(QWidget *parent) : BookPlayList(QStringLiteral("ListFavorite"), parent) {}

ListFavorite *ListFavorite::instance()
{
    // The window that shows the list owns it; should the window go, the next caller
    // gets a fresh list instead of a dangling one.
    static QPointer<ListFavorite> shared;
    if (!shared)
        shared = new ListFavorite();
    return shared;
}

void ListFavorite::slotAddFavoriteList(QString key, QString, BookEntity book)
{
    if (titles.contains(key))
        return;
    titles.append(key);
    appendBook(book);
}

void ListFavorite::slotClearList()
{
    clearBooks();
    player->stop();
}
