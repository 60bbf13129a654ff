#pragma once

#include <QString>

// One book of a cover grid (catalogue panel, user panel): all fields are text as received.
struct BookListItem
{
    QString title;
    QString id;
    QString image; // cover value as received; normalised before any use
    QString score;
};
