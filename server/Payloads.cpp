/*
 * Turns store results into the small XML documents the server sends back. Each function opens a
 * Document with its root name, writes one record element per item with a text element per field,
 * and returns the UTF-8 result. Document wraps a QXmlStreamWriter that writes into a QString, and
 * finish() closes the root. An empty list gives a root element with no records.
 */
#include "Payloads.h"

#include <QString>
#include <QXmlStreamWriter>

namespace {

QString q(const std::string &text)
{
    // Converts by explicit length, so the text need not end in NUL and embedded NUL bytes are
    // kept.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Writes <root><record>...</record>...</root> and returns it as UTF-8.
class Document
{
public:
    // The root is opened here and closed only by finish(), so every beginRecord must be matched by
    // endRecord before finish() is called, or finish() closes the record instead of the root.
    explicit Document(const char *root) : m_writer(&m_text)
    {
        m_writer.writeStartElement(QLatin1String(root));
    }
    void beginRecord(const char *name) { m_writer.writeStartElement(QLatin1String(name)); }
    void endRecord() { m_writer.writeEndElement(); }
    void field(const char *name, const std::string &value)
    {
        // writeTextElement escapes characters such as & and <, so store text cannot break the
        // markup.
        m_writer.writeTextElement(QLatin1String(name), q(value));
    }
    // Numbers go out as decimal text, so 42 becomes the element text "42".
    void field(const char *name, int64_t value) { field(name, std::to_string(value)); }
    std::string finish()
    {
        m_writer.writeEndElement();
        return m_text.toStdString();
    }

private:
    QString m_text;
    QXmlStreamWriter m_writer;
};

} // namespace

namespace Payloads {

std::string classList(const std::vector<Store::ClassInfo> &classes)
{
    Document doc("ClassList");
    for (const auto &c : classes) {
        doc.beginRecord("Class");
        // Group and name are joined with kClassSeparator into one field, which a reader splits
        // apart again at that separator.
        doc.field("className", c.group + kClassSeparator + c.name);
        doc.field("classIndex", c.index);
        doc.field("classCount", c.count);
        doc.endRecord();
    }
    return doc.finish();
}

std::string bookList(const std::vector<Store::BookSummary> &books)
{
    Document doc("BookList");
    for (const auto &b : books) {
        doc.beginRecord("Book");
        doc.field("id", b.id);
        doc.field("title", b.title);
        doc.field("score", b.score);
        doc.field("image", b.image);
        doc.endRecord();
    }
    return doc.finish();
}

std::string album(const std::optional<Store::Album> &album)
{
    Document doc("Album");
    // With no album, the result is an empty Album root with no Book record.
    if (album) {
        const Store::Album &a = *album;
        std::string path;
        // Chapters are joined by newlines with none at the end: ["a", "b"] gives "a\nb", and no
        // chapters gives an empty path.
        for (size_t i = 0; i < a.chapters.size(); ++i)
            path += (i ? "\n" : "") + a.chapters[i];
        doc.beginRecord("Book");
        doc.field("id", a.id);
        doc.field("click", a.click);
        doc.field("title", a.title);
        doc.field("time", a.time);
        doc.field("commentCount", a.commentCount);
        doc.field("childCount", a.childCount);
        doc.field("price", a.price);
        doc.field("author", a.author);
        doc.field("studio", a.studio);
        doc.field("score", a.score);
        doc.field("intro", a.intro);
        doc.field("classname", a.classname);
        doc.field("path", path);
        doc.field("image", a.image);
        doc.endRecord();
    }
    return doc.finish();
}

std::string comments(const std::vector<Store::Comment> &comments)
{
    Document doc("CommentList");
    for (const auto &c : comments) {
        doc.beginRecord("Comment");
        doc.field("createtime", c.createtime);
        doc.field("username", c.username);
        doc.field("content", c.content);
        doc.endRecord();
    }
    return doc.finish();
}

std::string tags(const std::vector<std::string> &tags)
{
    Document doc("TagList");
    for (const auto &t : tags) {
        doc.beginRecord("Tag");
        doc.field("name", t);
        doc.endRecord();
    }
    return doc.finish();
}

std::string status(bool ok, const std::string &info)
{
    Document doc("Result");
    doc.beginRecord("Status");
    // The literal goes to the string overload, giving the text "true" or "false".
    doc.field("status", ok ? "true" : "false");
    doc.field("info", info);
    doc.endRecord();
    return doc.finish();
}

std::string newestVersion(const std::string &version, const std::string &file)
{
    Document doc("VersionList");
    doc.beginRecord("Version");
    doc.field("version", version);
    doc.field("file", file);
    doc.endRecord();
    return doc.finish();
}

std::string notices(const std::vector<std::string> &notices)
{
    Document doc("NotifyList");
    for (const auto &n : notices) {
        doc.beginRecord("Notify");
        doc.field("content", n);
        doc.endRecord();
    }
    return doc.finish();
}

} // namespace Payloads
