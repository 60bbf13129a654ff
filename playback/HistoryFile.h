#pragma once

#include <QList>
#include <QString>

// The play history file: every book played with its chapters and, while a chapter plays,
// the chapter and second reached. An XML document in UTF-8:
//
//   <?xml version="1.0"?>
//   <library>
//       <book id="0" title="..." bookid="..." last_url="..." last_sec="...">
//           <name namevalue="..." urlvalue="..." index="0" listened="1"/>
//       </book>
//       <curr_play curr_name="..." curr_url="..." sec="..."/>
//   </library>
//
// "id" is the book's position in the file and "index" runs across all books; readers ignore
// both. "last_url"/"last_sec" are the chapter (its web address, never a downloaded file) and
// second where the listener left the book; "listened" marks a chapter heard to its end. Both
// are attributes only written when set, so readers that do not know them read the file as
// before. Saving replaces the file atomically: a failed or interrupted write leaves the
// previous file as it was.
class HistoryFile
{
public:
    struct Chapter
    {
        QString name;
        QString url;
        bool listened = false;
    };
    struct Book
    {
        QString title;
        QString bookId;
        QList<Chapter> chapters;
        QString lastUrl = {}; // empty: the book has no position
        int lastSecond = 0;
    };
    struct Position
    {
        QString name;
        QString url;
        int second = 0;
        bool isSet() const { return !url.isEmpty(); }
    };
    struct Contents
    {
        QList<Book> books;
        Position current; // not set: nothing was playing
    };

    static QString defaultPath() { return QStringLiteral("ZRRecord/history"); }

    static QByteArray serialize(const Contents &contents);
    // The document in two steps, so that a caller whose books did not change can keep the
    // first one: the books alone, then the same document with the position added.
    static QByteArray serializeBooks(const QList<Book> &books);
    static QByteArray withPosition(QByteArray booksDocument, const Position &position);
    static bool save(const QString &path, const Contents &contents);
    static bool saveBytes(const QString &path, const QByteArray &bytes);
    // False when the file is missing or does not parse; contents is then left empty.
    static bool load(const QString &path, Contents *contents);
};
