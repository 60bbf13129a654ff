#include "HistoryFile.h"

#include "BoundedXml.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

QByteArray HistoryFile::serialize(const Contents &contents)
{
    return withPosition(serializeBooks(contents.books), contents.current);
}

QByteArray HistoryFile::serializeBooks(const QList<Book> &books)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\""));
    xml.writeStartElement(QStringLiteral("library"));
    int index = 0;
    for (int b = 0; b < books.size(); ++b) {
        const Book &book = books[b];
        xml.writeStartElement(QStringLiteral("book"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(b));
        xml.writeAttribute(QStringLiteral("title"), book.title);
        xml.writeAttribute(QStringLiteral("bookid"), book.bookId);
        if (!book.lastUrl.isEmpty()) {
            xml.writeAttribute(QStringLiteral("last_url"), book.lastUrl);
            xml.writeAttribute(QStringLiteral("last_sec"), QString::number(qMax(book.lastSecond, 0)));
        }
        for (const Chapter &chapter : book.chapters) {
            xml.writeEmptyElement(QStringLiteral("name"));
            xml.writeAttribute(QStringLiteral("namevalue"), chapter.name);
            xml.writeAttribute(QStringLiteral("urlvalue"), chapter.url);
            xml.writeAttribute(QStringLiteral("index"), QString::number(index++));
            if (chapter.listened)
                xml.writeAttribute(QStringLiteral("listened"), QStringLiteral("1"));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    bytes.append('\n');
    // The writer's automatic formatting starts with a line break; the declaration-like
    // instruction must be the very first bytes of the file.
    if (bytes.startsWith('\n'))
        bytes.remove(0, 1);
    return bytes;
}

QByteArray HistoryFile::withPosition(QByteArray booksDocument, const Position &position)
{
    // An empty library ("<library/>") holds no books, and then no position either.
    static const QByteArray end = QByteArrayLiteral("</library>\n");
    if (!position.isSet() || !booksDocument.endsWith(end))
        return booksDocument;
    QByteArray element;
    QXmlStreamWriter xml(&element);
    xml.writeEmptyElement(QStringLiteral("curr_play"));
    xml.writeAttribute(QStringLiteral("curr_name"), position.name);
    xml.writeAttribute(QStringLiteral("curr_url"), position.url);
    xml.writeAttribute(QStringLiteral("sec"), QString::number(position.second));
    xml.writeEndDocument(); // closes the element, then ends the line
    while (element.endsWith('\n'))
        element.chop(1);
    booksDocument.insert(booksDocument.size() - end.size(), "    " + element + '\n');
    return booksDocument;
}

bool HistoryFile::save(const QString &path, const Contents &contents)
{
    return saveBytes(path, serialize(contents));
}

bool HistoryFile::saveBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written to a new file that replaces the old one only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool HistoryFile::load(const QString &path, Contents *contents)
{
    *contents = Contents();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A corrupted file must not hold the start for minutes: it is read whole, checked by a
    // linear scan, and only then handed to the DOM parser. (Reading with the limit as the
    // size would reserve the limit's 64 MB for every file, however small.)
    const qint64 limit = BoundedXml::Limits().maxChars;
    if (file.size() > limit)
        return false;
    const QByteArray bytes = file.read(qMin(file.size(), limit) + 1);
    QDomDocument doc;
    if (!BoundedXml::acceptable(bytes) || !doc.setContent(bytes))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("curr_play")) {
            contents->current.name = e.attribute(QStringLiteral("curr_name"));
            contents->current.url = e.attribute(QStringLiteral("curr_url"));
            contents->current.second = e.attribute(QStringLiteral("sec")).toInt();
            continue;
        }
        Book book;
        book.title = e.attribute(QStringLiteral("title"));
        book.bookId = e.attribute(QStringLiteral("bookid"));
        book.lastUrl = e.attribute(QStringLiteral("last_url"));
        if (!book.lastUrl.isEmpty())
            book.lastSecond = qMax(e.attribute(QStringLiteral("last_sec")).toInt(), 0);
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            book.chapters.append({c.attribute(QStringLiteral("namevalue")), c.attribute(QStringLiteral("urlvalue")),
                                  c.attribute(QStringLiteral("listened")) == QLatin1String("1")});
        contents->books.append(book);
    }
    return true;
}
