#pragma once

#include "BookEntity.h"

#include <QString>

// The texts a book page shows for one book, read from its record.
struct BookFacts
{
    static constexpr int kIntroLength = 80; // characters shown before "..."

    QString title;
    QString click;
    QString childCount;
    QString className;
    QString studio;
    QString author;
    QString price;
    QString updateTime; // "yyyy-MM-dd hh:mm:ss", local time
    QString intro;      // cut to kIntroLength characters followed by "..." when longer

    static BookFacts of(const BookEntity &book);

    // The first `length` characters of text followed by "...", or text itself when it is no
    // longer. Characters are whole code points: a character outside the Basic Multilingual
    // Plane (two UTF-16 units) is never split.
    static QString shortened(const QString &text, int length = kIntroLength);
};
