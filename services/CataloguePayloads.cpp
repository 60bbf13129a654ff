/*
 * Turns service payloads into plain records. XML text is first screened by BoundedXml and then
 * parsed into a DOM; the root's direct child elements are the records, and each is filled from
 * named child elements. JSON replies are decoded and repaired by cleanJsonReply, then parsed by
 * parseJsonObject. Every JSON field is read through jsonText, so strings, numbers and booleans all
 * arrive as text, and numbers are parsed from that text by readNumber or readLongNumber.
 */
#include "CataloguePayloads.h"

#include "BoundedXml.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

// --- numbers and times -----------------------------------------------------------------

int readNumber(const QString &text)
{
    // A text outside int range, such as "3000000000", or with a non-digit, such as "12abc", fails
    // the conversion and reads as 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

qint64 readLongNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QDateTime localTimeFromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

QString formatBookTime(qint64 seconds)
{
    return localTimeFromSeconds(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString formatShortDateTime(qint64 seconds)
{
    return QLocale::system().toString(localTimeFromSeconds(seconds), QLocale::ShortFormat);
}

// --- XML catalogue payloads ----------------------------------------------------------------

namespace {

// The root element of a payload document, or a null element when the text is no XML or
// is deeper, larger or more attribute-laden than any real payload.
QDomElement payloadRoot(const QString &xml, QDomDocument *doc)
{
    // The linear screen must run first: its limits exist so that setContent never runs on an
    // over-deep or attribute-heavy document.
    if (!BoundedXml::acceptable(xml) || !doc->setContent(xml))
        return QDomElement();
    return doc->documentElement();
}

// Text of the record's child element of that name; empty when absent.
QString field(const QDomElement &record, const QString &name)
{
    // firstChildElement of an absent name is a null element, whose text is empty. Only the first
    // of several same-named children is read.
    return record.firstChildElement(name).text();
}

template <typename Read>
bool forEachRecord(const QString &xml, Read read)
{
    QDomDocument doc;
    const QDomElement root = payloadRoot(xml, &doc);
    if (root.isNull())
        return false;
    // Only the root's direct child elements are records; text between them and deeper elements are
    // skipped. A root with no children still returns true with nothing read.
    for (QDomElement record = root.firstChildElement(); !record.isNull(); record = record.nextSiblingElement())
        read(record);
    return true;
}

} // namespace

// Worked example: "Novel-XAbc" gives dash 5, group "Novel" and name mid(7), which is "Abc".
// "Novel" gives dash -1, group "Novel" and name "ovel".
void splitClassName(const QString &className, QString *group, QString *name)
{
    // Without "-" the position is -1: the whole text is the group, the name starts at 1.
    const int dash = className.indexOf(QLatin1Char('-'));
    *group = dash < 0 ? className : className.left(dash);
    *name = className.mid(dash + 2);
}

bool readClassList(const QString &xml, QList<ClassRecord> *classes)
{
    // Cleared first, so a failed parse leaves the list empty rather than holding a previous call's
    // records.
    classes->clear();
    return forEachRecord(xml, [classes](const QDomElement &record) {
        ClassRecord c;
        splitClassName(field(record, QStringLiteral("className")), &c.group, &c.name);
        c.index = readNumber(field(record, QStringLiteral("classIndex")));
        c.count = readNumber(field(record, QStringLiteral("classCount")));
        classes->append(c);
    });
}

bool readBookList(const QString &xml, QList<BookRecord> *books)
{
    books->clear();
    return forEachRecord(xml, [books](const QDomElement &record) {
        BookRecord b;
        b.id = field(record, QStringLiteral("id"));
        b.title = field(record, QStringLiteral("title"));
        b.score = field(record, QStringLiteral("score"));
        b.coverPath = normaliseCoverPath(field(record, QStringLiteral("image")));
        books->append(b);
    });
}

bool readAlbum(const QString &xml, BookEntity *book)
{
    // Filled in a local entity and copied only on success, so a document that fails to parse
    // leaves *book as it was.
    BookEntity filled;
    const bool ok = forEachRecord(xml, [&filled](const QDomElement &record) {
        filled.intro = field(record, QStringLiteral("intro"));
        filled.id = field(record, QStringLiteral("id"));
        filled.click = field(record, QStringLiteral("click"));
        filled.time = readNumber(field(record, QStringLiteral("time")));
        filled.commentCount = field(record, QStringLiteral("commentCount"));
        filled.childCount = readNumber(field(record, QStringLiteral("childCount")));
        filled.classname = field(record, QStringLiteral("classname"));
        filled.price = readNumber(field(record, QStringLiteral("price")));
        filled.author = field(record, QStringLiteral("author"));
        filled.studio = field(record, QStringLiteral("studio"));
        filled.score = field(record, QStringLiteral("score"));
        filled.title = field(record, QStringLiteral("title"));
        // Every record adds at least one entry: a path of "a\nb" adds two, and an absent path adds
        // one empty string.
        filled.chapters += field(record, QStringLiteral("path")).split(QLatin1Char('\n'));
        filled.coverPath = normaliseCoverPath(field(record, QStringLiteral("image")));
    });
    if (ok)
        *book = filled;
    return ok;
}

// --- JSON web API payloads -----------------------------------------------------------------

namespace {

QString decodeSystem(const QByteArray &bytes)
{
    // Keep a leading byte-order mark as a character so that it is cleaned like any other.
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QJsonArray arrayOf(const QJsonObject &object, const QString &key)
{
    return object.value(key).toArray();
}

// One record per element of the reply's array under key, each filled from its object.
template <typename Record, typename Fill>
QList<Record> readRecords(const QJsonObject &reply, const QString &key, Fill fill)
{
    QList<Record> records;
    // A key that is missing or not an array gives an empty array and so an empty list. An element
    // that is not an object yields a record of empty fields.
    for (const QJsonValue &v : arrayOf(reply, key)) {
        Record record;
        fill(v.toObject(), &record);
        records.append(record);
    }
    return records;
}

} // namespace

QString cleanJsonReply(const QByteArray &body)
{
    // Built with the same decoder as the body, so the mark-plus-brace matches whatever characters
    // the system codec makes of those bytes. Being static, it is decoded only once.
    static const QString bomBrace = decodeSystem(QByteArray("\xEF\xBB\xBF{"));
    QString text = decodeSystem(body);
    text.replace(bomBrace, QStringLiteral("{"));
    // A trailing line break after the final "}" is common; it must not count as a
    // missing "}".
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    // Example: the body {"status":true} followed by CR LF is trimmed to end in "}" and gets
    // nothing appended. {"a":1 becomes {"a":1}. An empty body becomes "}", which then fails to
    // parse.
    if (!text.endsWith(QLatin1Char('}')))
        text.append(QLatin1Char('}'));
    return text;
}

bool parseJsonObject(const QString &json, QJsonObject *object)
{
    QJsonParseError error;
    // The text goes back to UTF-8 for the parser. A valid array or scalar document is refused by
    // the isObject test.
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *object = doc.object();
    return true;
}

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QVariant v = value.toVariant(); // integers stay integers
        // A number with no fraction comes back from toVariant as an integer type and prints
        // plainly, so 12 gives "12". A real fraction prints in its shortest form, so 1.5 gives
        // "1.5".
        if (v.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return v.toString();
    }
    default:
        // Null, arrays, objects and undefined all give empty text, which readNumber then reads as
        // 0.
        return QString();
    }
}

int jsonNumber(const QJsonValue &value)
{
    return readNumber(jsonText(value));
}

bool jsonStatus(const QJsonObject &object)
{
    // Only the exact text counts: a status of 1, "True" or "ok" reads as false.
    return jsonText(object.value(QStringLiteral("status"))) == QLatin1String("true");
}

UserInfo readLoginUser(const QJsonObject &reply)
{
    const QJsonObject user = reply.value(QStringLiteral("user")).toObject();
    UserInfo info;
    info.id = jsonText(user.value(QStringLiteral("id")));
    info.username = jsonText(user.value(QStringLiteral("username")));
    info.jifen = jsonNumber(user.value(QStringLiteral("jifen")));
    info.email = jsonText(user.value(QStringLiteral("email")));
    info.createtime = readLongNumber(jsonText(user.value(QStringLiteral("createtime"))));
    info.lastLogin = readLongNumber(jsonText(user.value(QStringLiteral("last_login"))));
    info.dengji = jsonText(user.value(QStringLiteral("dengji")));
    return info;
}

bool BuyReply::alreadyBought() const
{
    // An exact comparison with the service's already-bought message; any other wording is not
    // recognised.
    return msg == QStringLiteral("已经购买");
}

BuyReply readBuyReply(const QJsonObject &reply)
{
    BuyReply r;
    r.status = jsonStatus(reply);
    r.msg = jsonText(reply.value(QStringLiteral("msg")));
    r.info = jsonText(reply.value(QStringLiteral("info")));
    return r;
}

QList<CommentRecord> readComments(const QJsonObject &reply)
{
    return readRecords<CommentRecord>(
        reply, QStringLiteral("comment"), [](const QJsonObject &o, CommentRecord *c) {
            c->createtime = readLongNumber(jsonText(o.value(QStringLiteral("createtime"))));
            c->username = jsonText(o.value(QStringLiteral("username")));
            c->content = jsonText(o.value(QStringLiteral("content")));
        });
}

QList<BoughtBook> readBuyHistory(const QJsonObject &reply)
{
    return readRecords<BoughtBook>(
        reply, QStringLiteral("buyhistory"), [](const QJsonObject &o, BoughtBook *b) {
            b->targetId = jsonText(o.value(QStringLiteral("target_id")));
            b->title = jsonText(o.value(QStringLiteral("title")));
            b->score = jsonText(o.value(QStringLiteral("score")));
            b->coverPath = normaliseCoverPath(jsonText(o.value(QStringLiteral("thumb"))));
        });
}

void addBoughtIds(QStringList *ids, const QList<BoughtBook> &books)
{
    // Seeded with the ids already held, and each appended id joins the set, so repeats within
    // books are dropped too: ids [a] with books b, a, b give [a, b].
    QSet<QString> known(ids->cbegin(), ids->cend());
    for (const BoughtBook &book : books) {
        if (!known.contains(book.targetId)) {
            known.insert(book.targetId);
            ids->append(book.targetId);
        }
    }
}

QStringList readFavouriteIds(const QJsonObject &reply)
{
    QStringList ids;
    for (const QJsonValue &v : arrayOf(reply, QStringLiteral("collection")))
        ids.append(jsonText(v.toObject().value(QStringLiteral("target_id"))));
    return ids;
}

QList<BookRecord> readSearchResults(const QJsonObject &reply)
{
    return readRecords<BookRecord>(reply, QStringLiteral("list"), [](const QJsonObject &o, BookRecord *b) {
        b->id = jsonText(o.value(QStringLiteral("id")));
        b->title = jsonText(o.value(QStringLiteral("title")));
        b->score = jsonText(o.value(QStringLiteral("score")));
        b->coverPath = normaliseCoverPath(jsonText(o.value(QStringLiteral("thumb"))));
    });
}

QList<PresentRecord> readPresentList(const QJsonObject &reply)
{
    return readRecords<PresentRecord>(
        reply, QStringLiteral("list"), [](const QJsonObject &o, PresentRecord *p) {
            p->id = jsonText(o.value(QStringLiteral("id")));
            p->name = jsonText(o.value(QStringLiteral("name")));
            p->price = jsonNumber(o.value(QStringLiteral("price")));
            p->coverPath = normaliseCoverPath(jsonText(o.value(QStringLiteral("thumb"))));
        });
}

QList<CastRecord> readHotCast(const QJsonObject &reply)
{
    return readRecords<CastRecord>(reply, QStringLiteral("list"), [](const QJsonObject &o, CastRecord *c) {
        c->username = jsonText(o.value(QStringLiteral("username")));
        // Each cast's book array is read in order; a missing array leaves bookIds empty.
        for (const QJsonValue &book : o.value(QStringLiteral("book")).toArray())
            c->bookIds.append(jsonText(book.toObject().value(QStringLiteral("id"))));
    });
}
