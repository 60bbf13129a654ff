#include "HistoryFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray HistoryFile::serialize(const Contents &contents)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")));
    QDomElement root = doc.createElement(QStringLiteral("library"));
    doc.appendChild(root);
    int index = 0;
    for (int b = 0; b < contents.books.size(); ++b) {
        const Book &book = contents.books[b];
        QDomElement bookElement = doc.createElement(QStringLiteral("book"));
        bookElement.setAttribute(QStringLiteral("id"), b);
        bookElement.setAttribute(QStringLiteral("title"), book.title);
        bookElement.setAttribute(QStringLiteral("bookid"), book.bookId);
        for (const Chapter &chapter : book.chapters) {
            QDomElement name = doc.createElement(QStringLiteral("name"));
            name.setAttribute(QStringLiteral("namevalue"), chapter.name);
            name.setAttribute(QStringLiteral("urlvalue"), chapter.url);
            name.setAttribute(QStringLiteral("index"), index++);
            bookElement.appendChild(name);
        }
        root.appendChild(bookElement);
    }
    if (contents.current.isSet() && !contents.books.isEmpty()) {
        QDomElement curr = doc.createElement(QStringLiteral("curr_play"));
        curr.setAttribute(QStringLiteral("curr_name"), contents.current.name);
        curr.setAttribute(QStringLiteral("curr_url"), contents.current.url);
        curr.setAttribute(QStringLiteral("sec"), contents.current.second);
        root.appendChild(curr);
    }
    return doc.toByteArray(4);
}

bool HistoryFile::save(const QString &path, const Contents &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written to a new file that replaces the old one only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = serialize(contents);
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
    QDomDocument doc;
    if (!doc.setContent(&file))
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
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            book.chapters.append({c.attribute(QStringLiteral("namevalue")), c.attribute(QStringLiteral("urlvalue"))});
        contents->books.append(book);
    }
    return true;
}
