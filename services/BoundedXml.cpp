#include "BoundedXml.h"

#include <QXmlStreamReader>

namespace BoundedXml {

namespace {

// The stream reader itself needs time that grows with the square of the attribute count of
// one start tag, so that count is checked on the raw characters first. A start tag cannot
// contain "<" (not even inside a quoted value), so every "<" starts afresh; inside a start
// tag each "=" outside quotes belongs to one attribute. Text, end tags, comments and the
// like are not counted.
template <typename Char>
bool fewAttributes(const Char *begin, const Char *end, int maxAttributes)
{
    enum { Text, TagOpen, Tag } state = Text;
    char quote = 0;
    int equals = 0;
    for (const Char *p = begin; p != end; ++p) {
        const auto c = *p;
        if (c == '<') {
            state = TagOpen;
            quote = 0;
            equals = 0;
            continue;
        }
        switch (state) {
        case Text:
            break;
        case TagOpen:
            // "</", "<!" and "<?" open no start tag.
            state = (c == '/' || c == '!' || c == '?') ? Text : Tag;
            break;
        case Tag:
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = char(c);
            } else if (c == '=') {
                if (++equals > maxAttributes)
                    return false;
            } else if (c == '>') {
                state = Text;
            }
            break;
        }
    }
    return true;
}

bool scan(QXmlStreamReader &reader, const Limits &limits)
{
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > limits.maxDepth || reader.attributes().size() > limits.maxAttributes)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace

bool acceptable(const QString &xml, const Limits &limits)
{
    if (xml.size() > limits.maxChars || !fewAttributes(xml.utf16(), xml.utf16() + xml.size(), limits.maxAttributes))
        return false;
    QXmlStreamReader reader(xml);
    return scan(reader, limits);
}

bool acceptable(const QByteArray &xml, const Limits &limits)
{
    if (xml.size() > limits.maxChars ||
        !fewAttributes(xml.constData(), xml.constData() + xml.size(), limits.maxAttributes))
        return false;
    QXmlStreamReader reader(xml);
    return scan(reader, limits);
}

} // namespace BoundedXml
