/*
 * Reads and writes the queue and finished record files as comma-joined lines in the system 8-bit
 * codec. Writers check with isRecordable that a record will parse back unchanged, build the line
 * with queueLine or finishedLine, and append it with a flushed write. Readers split the raw bytes
 * into lines, decode each one alone and parse it. Fields carry no quoting, so both parsers anchor
 * on the fixed literal words rather than on comma positions, and an address or file name holding
 * commas still comes back whole. Removals read the whole file, filter its raw lines and replace it
 * through a save file, and every address comparison goes through addressKey.
 */
#include "DownloadRecords.h"

#include "DownloadLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

namespace {

// Resolved on each call, so every record path follows the working directory as it is at that
// moment.
QString underCurrent(const char *tail)
{
    return QDir::currentPath() + QLatin1String(tail);
}

// The file's lines as raw bytes, each with the ending it had (the last may have none).
QList<QByteArray> rawLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype end = data.indexOf('\n', start);
        // A last line without a line feed runs to the end of the data: "a\nb" gives "a\n" and "b",
        // and a trailing line feed adds no empty line.
        const qsizetype next = end < 0 ? data.size() : end + 1;
        lines.append(data.mid(start, next - start));
        start = next;
    }
    return lines;
}

QString decoded(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end of a line reads as a replacement character
    // whether or not a line feed follows, so a rewrite that ends the last line changes nothing.
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    // Strips every trailing CR and LF, so a line written with CRLF endings parses the same as one
    // with LF.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

bool readAll(const QString &file, QByteArray *data)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    *data = in.readAll();
    return true;
}

// Replaces the file with the given lines: written beside it, then renamed over it.
bool rewrite(const QString &file, const QList<QByteArray> &lines)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : lines)
        out.write(line);
    // On a failed commit the temporary file is discarded and the old file stays as it was.
    if (!out.commit()) {
        qCWarning(lcDownload).noquote() << "cannot rewrite" << file << out.errorString();
        return false;
    }
    return true;
}

const QString &progressLiteral()
{
    // Built once on first use and shared by the parsers and the recordability checks, which must
    // match the words that queueLine and finishedLine write.
    static const QString text = QStringLiteral("进度条");
    return text;
}
const QString &queueTail()
{
    static const QString text = QStringLiteral(",排队下载,checkbox");
    return text;
}
const QString &successLiteral()
{
    static const QString text = QStringLiteral("下载成功");
    return text;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// "<digits>M", the size field of a finished line.
bool isSizeText(QStringView text)
{
    // At least one digit and nothing else before the M: "12M" passes, while "M", "1.5M" and "12MB"
    // do not.
    if (text.size() < 2 || !text.endsWith(QLatin1Char('M')))
        return false;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Whether a raw line's record has the same address as key (an addressKey), read as a line
// of the finished list or of the queue.
bool lineHasAddress(const QString &line, const QString &key, bool finishedList)
{
    // A finished line read without an address, as the positional fallback can give, never matches,
    // so dropUrl keeps it.
    if (finishedList) {
        DownloadRecords::FinishedRecord finished;
        return DownloadRecords::parseFinishedLine(line, &finished) && !finished.url.isEmpty() &&
               DownloadRecords::addressKey(finished.url) == key;
    }
    // A queue line that is not a record (fewer than four fields outside the layout) gives false
    // here and is kept.
    DownloadRecords::QueueRecord queued;
    return DownloadRecords::parseQueueLine(line, &queued) && DownloadRecords::addressKey(queued.url) == key;
}

} // namespace

QString DownloadRecords::recordFolder() { return underCurrent("/ZRRecord"); }
QString DownloadRecords::queueFile() { return underCurrent("/ZRRecord/downloading.dat"); }
QString DownloadRecords::finishedFile() { return underCurrent("/ZRRecord/downloaded.dat"); }
QString DownloadRecords::downloadFolder() { return underCurrent("/ZRDownload"); }

QString DownloadRecords::queueLine(const QString &id, const QString &fileName, const QString &url)
{
    return QStringList{id, fileName, QStringLiteral("进度条"), url, QStringLiteral("排队下载"),
                       QStringLiteral("checkbox")}
        .join(QLatin1Char(','));
}

QString DownloadRecords::finishedLine(const QString &id, const QString &fileName, const QString &path,
                                      const QString &size, const QString &url)
{
    return QStringList{id, fileName, path, size, QStringLiteral("下载成功"), url}.join(QLatin1Char(','));
}

QString DownloadRecords::sizeText(qint64 bytes)
{
    // Integer division truncates twice: 5767168 bytes is 5632 KiB, or 5.5 MiB, and is written
    // "5M"; anything under one mebibyte is "0M".
    return QString::number(bytes / 1024 / 1024) + QLatin1Char('M');
}

QString DownloadRecords::chapterName(const QString &url)
{
    const QString last = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.left(dot);
}

bool DownloadRecords::isPlainName(const QString &name)
{
    // Commas, both separators, NUL, line breaks and the two dot names are refused: "ch,1.mp3" and
    // "../x" both fail.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
           !name.contains(QLatin1Char(',')) && !hasLineBreak(name);
}

bool DownloadRecords::isRecordable(const QueueRecord &record)
{
    // The id ends at the first comma and the file name at the first ",进度条,"; the address
    // takes the rest. Only a line break, or a field that would move those, is refused.
    return !record.id.contains(QLatin1Char(',')) && !hasLineBreak(record.id) && !hasLineBreak(record.fileName) &&
           !record.fileName.contains(QLatin1Char(',') + progressLiteral()) && !hasLineBreak(record.url);
}

// The path must end with "/" plus the file name because parseFinishedLine finds the boundary
// between name and path that way, and a size like "5M" with the exact status word is required so
// that its marker search lands on them.
bool DownloadRecords::isRecordable(const FinishedRecord &record)
{
    // The status word is found as ",<size>M,下载成功,", so the path must not hold it.
    return isPlainName(record.id) && isPlainName(record.fileName) && isSizeText(record.size) &&
           record.status == successLiteral() && !hasLineBreak(record.path) && !hasLineBreak(record.url) &&
           record.path.endsWith(QLatin1Char('/') + record.fileName) &&
           !record.path.contains(QLatin1Char(',') + successLiteral() + QLatin1Char(','));
}

QString DownloadRecords::fileNameOf(const QString &url)
{
    // The path is fully percent-decoded before its last segment is taken, so "/a/ch%201.mp3?x=1"
    // gives "ch 1.mp3"; the query is never part of the name.
    return QFileInfo(QUrl(url).path(QUrl::FullyDecoded)).fileName();
}

QString DownloadRecords::addressKey(const QString &url)
{
    // With no "://", or one at the very start, the text is returned unchanged as its own key.
    const qsizetype sep = url.indexOf(QLatin1String("://"));
    if (sep <= 0)
        return url;
    const qsizetype authority = sep + 3;
    qsizetype end = authority;
    while (end < url.size() && url.at(end) != QLatin1Char('/') && url.at(end) != QLatin1Char('?') &&
           url.at(end) != QLatin1Char('#'))
        ++end;
    // Only an '@' inside the authority ends the user info, which keeps its case; the check against
    // authority rejects an '@' found before it.
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    const qsizetype host = at >= authority ? at + 1 : authority;
    return url.left(sep).toLower() + url.mid(sep, host - sep) + url.mid(host, end - host).toLower() + url.mid(end);
}

bool DownloadRecords::sameAddress(const QString &a, const QString &b)
{
    return addressKey(a) == addressKey(b);
}

bool DownloadRecords::parseQueueLine(const QString &line, QueueRecord *record)
{
    if (line.endsWith(queueTail())) {
        // id (no comma) , file name , 进度条 , address (anything) , 排队下载 , checkbox
        const QString body = line.chopped(queueTail().size());
        const QString marker = QLatin1Char(',') + progressLiteral() + QLatin1Char(',');
        const qsizetype idEnd = body.indexOf(QLatin1Char(','));
        const qsizetype nameEnd = idEnd < 0 ? -1 : body.indexOf(marker, idEnd + 1);
        // Without a comma after the id or a marker after it, the layout reading fails and the
        // positional one below is used.
        if (nameEnd >= 0) {
            record->id = body.left(idEnd);
            record->fileName = body.mid(idEnd + 1, nameEnd - idEnd - 1);
            record->url = body.mid(nameEnd + marker.size());
            return true;
        }
    }
    // Out of the layout: the address is field 3, as it was always read.
    const QStringList fields = line.split(QLatin1Char(','));
    // Needs at least four fields; here an address holding commas is cut at its first comma, and
    // later fields are ignored.
    if (fields.size() <= UrlField)
        return false;
    record->id = fields.at(0);
    record->fileName = fields.at(1);
    record->url = fields.at(UrlField);
    return true;
}

bool DownloadRecords::parseFinishedLine(const QString &line, FinishedRecord *record)
{
    if (line.isEmpty())
        return false;
    // id , file name , path , <n>M , 下载成功 , address (anything): the first status word
    // that follows a size field ends the path.
    const QString marker = QLatin1Char(',') + successLiteral() + QLatin1Char(',');
    const qsizetype idEnd = line.indexOf(QLatin1Char(','));
    // Each status marker after the id is tried in turn, and one is taken only when the field
    // before it is a size such as "3M" and a path field lies between the name and the size, so a
    // status word inside the path is passed over.
    for (qsizetype at = idEnd < 0 ? -1 : line.indexOf(marker, idEnd); at >= 0; at = line.indexOf(marker, at + 1)) {
        const qsizetype sizeStart = line.lastIndexOf(QLatin1Char(','), at - 1) + 1;
        // A size field starting at or before the name field's first character leaves no room for
        // the name, so this marker is skipped.
        if (sizeStart <= idEnd + 1 || !isSizeText(QStringView(line).mid(sizeStart, at - sizeStart)))
            continue;
        const qsizetype nameEnd = line.indexOf(QLatin1Char(','), idEnd + 1);
        if (nameEnd < 0 || nameEnd >= sizeStart - 1)
            continue;
        // The path ends with "/" + file name: a file name with commas (written by older
        // versions) is found that way; otherwise it ends at the next comma.
        qsizetype split = nameEnd;
        // Trace: in "7,a,b.mp3,/d/7/a,b.mp3,3M,..." the first comma gives name "a" and a path that
        // does not end in "/a"; the second gives name "a,b.mp3" and path "/d/7/a,b.mp3", which
        // matches, so split moves there.
        for (qsizetype c = nameEnd; c >= 0 && c < sizeStart - 1; c = line.indexOf(QLatin1Char(','), c + 1)) {
            const QStringView name = QStringView(line).mid(idEnd + 1, c - idEnd - 1);
            const QStringView path = QStringView(line).mid(c + 1, sizeStart - 1 - c - 1);
            if (path.endsWith(name) && path.size() > name.size() && path.at(path.size() - name.size() - 1) == QLatin1Char('/')) {
                split = c;
                break;
            }
        }
        // With no match, split stays at the first comma after the id, giving the plain
        // name-then-path reading.
        record->id = line.left(idEnd);
        record->fileName = line.mid(idEnd + 1, split - idEnd - 1);
        record->path = line.mid(split + 1, sizeStart - 1 - split - 1);
        record->size = line.mid(sizeStart, at - sizeStart);
        record->status = successLiteral();
        record->url = line.mid(at + marker.size());
        return true;
    }
    // No marker qualified: the record is cleared and filled by position, up to six fields, and a
    // line with fewer fields leaves the rest empty but still counts as a record.
    const QStringList fields = line.split(QLatin1Char(','));
    *record = FinishedRecord();
    QString *targets[] = {&record->id, &record->fileName, &record->path, &record->size, &record->status, &record->url};
    for (int i = 0; i < 6 && i < fields.size(); ++i)
        *targets[i] = fields.at(i);
    return true;
}

QList<DownloadRecords::QueueRecord> DownloadRecords::readQueue(const QString &file)
{
    QList<QueueRecord> records;
    // Lines that parseQueueLine refuses are left out; a missing file gives an empty list.
    for (const QString &line : readLines(file)) {
        QueueRecord record;
        if (parseQueueLine(line, &record))
            records.append(record);
    }
    return records;
}

QList<DownloadRecords::FinishedRecord> DownloadRecords::readFinished(const QString &file)
{
    QList<FinishedRecord> records;
    // Every non-empty line yields a record, since parseFinishedLine refuses only empty ones.
    for (const QString &line : readLines(file)) {
        FinishedRecord record;
        if (parseFinishedLine(line, &record))
            records.append(record);
    }
    return records;
}

QString DownloadRecords::finishedPathOf(const QString &url)
{
    const QString key = addressKey(url);
    const QList<FinishedRecord> records = readFinished();
    // Walks from the last line backward, so the newest record of the address whose file still
    // exists wins; a record with an empty address never matches.
    for (auto record = records.crbegin(); record != records.crend(); ++record) {
        if (!record->url.isEmpty() && addressKey(record->url) == key && QFileInfo(record->path).isFile())
            return record->path;
    }
    return QString();
}

bool DownloadRecords::append(const QString &file, const QString &line)
{
    // Creates the record folder first, so the file can be opened even when the folder is missing.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    // Encoded with the same system codec that decoded() reads with.
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder(line + QLatin1Char('\n'));
    // The write is buffered: only a flush that succeeds says the bytes reached the file.
    const bool written = out.write(bytes) == bytes.size() && out.flush();
    out.close();
    // The error is checked again after close, which flushes once more and can fail there.
    if (!written || out.error() != QFileDevice::NoError) {
        qCWarning(lcDownload).noquote() << "cannot append to" << file << out.errorString();
        return false;
    }
    return true;
}

bool DownloadRecords::appendQueue(const QueueRecord &record, const QString &file)
{
    return isRecordable(record) && append(file, queueLine(record.id, record.fileName, record.url));
}

bool DownloadRecords::appendFinished(const FinishedRecord &record, const QString &file)
{
    return isRecordable(record) &&
           append(file, finishedLine(record.id, record.fileName, record.path, record.size, record.url));
}

QStringList DownloadRecords::readLines(const QString &file)
{
    QByteArray data;
    QStringList lines;
    if (!readAll(file, &data))
        return lines;
    // Each line is decoded on its own, so a broken byte sequence in one line does not carry into
    // the next.
    for (const QByteArray &raw : rawLines(data))
        lines.append(decoded(raw));
    return lines;
}

bool DownloadRecords::dropUrl(const QString &file, const QString &url)
{
    QByteArray data;
    if (!readAll(file, &data))
        return false;
    const QString key = addressKey(url);
    // Only the file name is compared, so a file named like the finished list in any folder is read
    // as finished lines.
    const bool finishedList = QFileInfo(file).fileName() == QFileInfo(finishedFile()).fileName();
    QList<QByteArray> kept;
    for (QByteArray raw : rawLines(data)) {
        // Decoding only decides the match; kept lines are written back as their original bytes.
        if (lineHasAddress(decoded(raw), key, finishedList))
            continue;
        // A kept last line without a line feed gets one, so a later append starts on a line of its
        // own.
        if (!raw.endsWith('\n'))
            raw.append('\n');
        kept.append(raw);
    }
    return rewrite(file, kept);
}

bool DownloadRecords::dropRows(const QString &file, const QList<int> &rows)
{
    QByteArray data;
    if (!readAll(file, &data))
        return false;
    const QList<QByteArray> lines = rawLines(data);
    QList<QByteArray> kept;
    for (int i = 0; i < lines.size(); ++i) {
        // Rows {1, 3} drop the first and third lines; a row past the end or below 1 matches
        // nothing, and the file is rewritten unchanged.
        if (!rows.contains(i + 1))
            kept.append(lines.at(i));
    }
    return rewrite(file, kept);
}

void DownloadRecords::removeFile(const QString &file)
{
    // Does nothing when the file is absent; a failed remove is not reported.
    if (QFile::exists(file))
        QFile::remove(file);
}
