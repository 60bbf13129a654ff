#include "ListFavorite.h"

#include "VLCPlayer.h"

ListFavorite::ListFavorite(QWidget *parent) : BookPlayList(QStringLiteral("ListFavorite"), parent) {}

ListFavorite *ListFavorite::instance()
{
    static ListFavorite *shared = new ListFavorite();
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
