/*
 * Keeps a growing list of ids and a cursor, and emits one request per timer tick until the cursor
 * reaches the end of the list.
 */
#include "FavouriteAlbums.h"

FavouriteAlbums::FavouriteAlbums(QObject *parent) : QObject(parent)
{
    connect(&timer, &QTimer::timeout, this, &FavouriteAlbums::step);
}

void FavouriteAlbums::add(const QStringList &ids)
{
    favouriteIds += ids;
    // Starting an active timer restarts it, so each batch delays the next tick by a full interval.
    timer.start(kIntervalMs);
}

void FavouriteAlbums::step()
{
    if (nextFavourite < favouriteIds.size())
        emit requestAlbum(favouriteIds.at(nextFavourite++));
    else
        timer.stop();
}
