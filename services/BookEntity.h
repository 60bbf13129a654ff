#pragma once

#include <QMetaType>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QUrl;

// One book as the program passes it around: filled from an album payload, copied whole
// into signals (play history, favourites, details page). Plain value type.
struct BookEntity
{
    BookEntity(); // empty texts, numbers 0, no chapters, the default cover picture

    QString id;           // decimal digits, compared as text
    QString click;        // play count, shown as received
    QString title;
    qint32 time = 0;      // last update, seconds since 1970-01-01 00:00 UTC
    QString commentCount; // kept as text
    qint32 childCount = 0;
    qint32 price = 0;     // whole book, in DerUvo
    QString author;
    QString studio;
    QString score;        // shown as received
    QString intro;
    QString classname;
    QStringList chapters; // chapter entries "title,address" in order (see readChapterEntry)
    QPixmap cover;        // from the cover cache; never part of a payload
    QString coverPath;    // normalised cover path of the payload's "image" (empty: no cover)
};
Q_DECLARE_METATYPE(BookEntity)

// One line of a book's chapter list.
struct ChapterEntry
{
    bool isChapter = false; // true only when the line splits at "," into exactly two parts
    QString title;
    QString address;        // raw address as stored (see resolveChapterAddress)
};

// Splits a chapter line "title,address". Lines that do not split into exactly two parts
// (empty lines, titles with a comma) are no chapter.
ChapterEntry readChapterEntry(const QString &line);

// Cover value of a payload ("image"/"thumb") to a site-relative path: "./x" -> "/x",
// "/x" unchanged, anything else (empty, "http...") -> empty (no cover).
QString normaliseCoverPath(const QString &value);

// Playable address of a chapter: "http..." as it stands, "./x" -> site base + "/x";
// anything else is not playable and yields the empty text.
QString resolveChapterAddress(const QString &address);

// An absolute http or https address with a host: the only kind that reaches the network
// or the media engine.
bool isWebAddress(const QUrl &url);

// The address the engine and the downloads are given for a stored chapter address:
// resolveChapterAddress, and only when that is a web address; otherwise empty.
QString playableChapterAddress(const QString &stored);

// Address part (unresolved) of the first chapter entry of the book, or empty.
QString firstChapterAddress(const BookEntity &book);
