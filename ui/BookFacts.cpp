/*
 * Turns a book record into display texts, with numbers written out in decimal and the introduction
 * shortened.
 */
#include "BookFacts.h"

#include "CataloguePayloads.h"


BookFacts BookFacts::of(const BookEntity &book)
{
    BookFacts facts;
    facts.title = book.title;
    facts.click = book.click;
    facts.childCount = QString::number(book.childCount);
    facts.className = book.classname;
    facts.studio = book.studio;
    facts.author = book.author;
    facts.price = QString::number(book.price);
    facts.updateTime = formatBookTime(book.time);
    facts.intro = shortened(book.intro);
    return facts;
}

QString BookFacts::shortened(const QString &text, int length)
{
    qsizetype end = 0; // UTF-16 index after the characters counted so far
    for (int count = 0; count < length && end < text.size(); ++count) {
        // A high surrogate followed by a low one counts as one character; a lone surrogate counts
        // as one. For example, with length 2, "a😀b" gives end 1 and then 3, which is below the
        // size of 4, so the result is "a😀...".
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    if (end >= text.size())
        return text;
    return text.left(end) + QStringLiteral("...");
}
