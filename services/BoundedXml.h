#pragma once

#include <QByteArray>
#include <QString>

// A linear pre-scan of an XML document, run before a DOM parser sees it. The DOM parser
// needs time that grows with the square of the nesting depth and of the attribute count of
// one element, so a corrupted file or a hostile reply could hold the window for minutes.
// The limits lie far above anything the player itself writes or the services send; a
// document beyond them is treated like one that does not parse.
namespace BoundedXml {

struct Limits
{
    int maxDepth = 64;                        // nested elements
    int maxAttributes = 64;                   // attributes of one element
    qsizetype maxChars = 64 * 1024 * 1024;    // the whole document, in characters or bytes
};

// True when the text is well-formed XML within the limits.
bool acceptable(const QString &xml, const Limits &limits = Limits());
bool acceptable(const QByteArray &xml, const Limits &limits = Limits());

} // namespace BoundedXml
