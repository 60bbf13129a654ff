#pragma once

#include "BookEntity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// Readers for the catalogue's XML documents and the web API's JSON objects. Pure
// functions: no network, no widgets. A missing or malformed field never fails a record;
// it reads as empty text or 0.

// --- numbers and times -----------------------------------------------------------------

// Base-10 integer; anything else (empty text included) gives 0.
int readNumber(const QString &text);
qint64 readLongNumber(const QString &text);

// Seconds since 1970-01-01 00:00 UTC as local date and time.
QDateTime localTimeFromSeconds(qint64 seconds);
// "yyyy-MM-dd hh:mm:ss" in local time (the book time of the details page).
QString formatBookTime(qint64 seconds);
// The system locale's short date-and-time form, local time (comments, user panel).
QString formatShortDateTime(qint64 seconds);

// --- XML catalogue payloads ----------------------------------------------------------------

struct ClassRecord
{
    QString group; // text before the first "-"
    QString name;  // text from two characters after that "-"
    int index = 0; // GetList's classIndex
    int count = 0; // books in the class
    bool offered() const { return count > 0; }
};

// One book of a book list or ranking (GetList, the five rankings), or a search hit.
struct BookRecord
{
    QString id;
    QString title;
    QString score;
    QString coverPath; // normalised ("image" or "thumb")
};

// Splits "group-Xname" into group and name; without "-" the whole text is the group and
// the text without its first character the name.
void splitClassName(const QString &className, QString *group, QString *name);

// Each returns false (and leaves the output empty) when the text does not parse as XML or
// has no root element.
bool readClassList(const QString &xml, QList<ClassRecord> *classes);
bool readBookList(const QString &xml, QList<BookRecord> *books);
// Fills book from every record in turn: fields take the last record's value, chapter
// entries of all records add up (empty lines kept). Starts from a default entity.
bool readAlbum(const QString &xml, BookEntity *book);

// --- JSON web API payloads -----------------------------------------------------------------

// Reply cleaning: decodes the body with the system's 8-bit codec, turns every byte-order
// mark directly before "{" into just "{", drops trailing white space and appends a final
// "}" when the text does not end with one.
QString cleanJsonReply(const QByteArray &body);

// Parses the text (as UTF-8) as one JSON object.
bool parseJsonObject(const QString &json, QJsonObject *object);

// A value through its text form: strings as they are, numbers in decimal, booleans
// "true"/"false", anything else empty.
QString jsonText(const QJsonValue &value);
int jsonNumber(const QJsonValue &value);
// "status" taken as text equals "true" (JSON true and the string "true" both count).
bool jsonStatus(const QJsonObject &object);

struct UserInfo
{
    QString id;
    QString username;
    int jifen = 0;          // points
    QString email;
    qint64 createtime = 0;  // seconds since 1970 UTC
    qint64 lastLogin = 0;   // seconds since 1970 UTC
    QString dengji;         // level, shown as received
};
UserInfo readLoginUser(const QJsonObject &reply);

struct BuyReply
{
    bool status = false;
    QString msg;
    QString info;
    bool alreadyBought() const;
    bool succeeded() const { return status || alreadyBought(); }
};
BuyReply readBuyReply(const QJsonObject &reply);

struct CommentRecord
{
    qint64 createtime = 0;
    QString username;
    QString content;
};
// "comment" as the text "null", an empty array or absent: no comments.
QList<CommentRecord> readComments(const QJsonObject &reply);

struct BoughtBook
{
    QString targetId;
    QString title;
    QString score;
    QString coverPath; // normalised "thumb"
};
QList<BoughtBook> readBuyHistory(const QJsonObject &reply);
// Appends the id of every book not yet in ids, in reply order, each once. Linear in the
// number of ids and books, so that a reply of a hundred thousand records stays quick.
void addBoughtIds(QStringList *ids, const QList<BoughtBook> &books);

QStringList readFavouriteIds(const QJsonObject &reply);
QList<BookRecord> readSearchResults(const QJsonObject &reply);

struct PresentRecord
{
    QString id;
    QString name;
    int price = 0;     // in DerUvo
    QString coverPath; // normalised "thumb"
};
QList<PresentRecord> readPresentList(const QJsonObject &reply);

struct CastRecord
{
    QString username;
    QStringList bookIds;
};
QList<CastRecord> readHotCast(const QJsonObject &reply);
