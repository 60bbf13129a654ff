#pragma once

#include "BookEntity.h"

#include <QString>
#include <QStringList>

namespace TestBooks {

// A book as the lists receive it: title, id and its chapter lines ("title,address").
inline BookEntity book(const QString &title, const QString &id, const QStringList &lines)
{
    BookEntity b;
    b.title = title;
    b.id = id;
    b.chapters = lines;
    return b;
}

} // namespace TestBooks
