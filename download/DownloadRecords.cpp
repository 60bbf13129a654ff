#include "DownloadRecords.h"

#include "DownloadLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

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
        const qsizetype next = end < 0 ? data.size() : end + 1;
        lines.append(data.mid(start, next - start));
        start = next;
    }
    return lines;
}

QString decoded(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::System);
    QString text = decoder(bytes);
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
    if (!out.commit()) {
        qCWarning(lcDownload).noquote() << "cannot rewrite" << file << out.errorString();
        return false;
    }
    return true;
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
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool DownloadRecords::append(const QString &file, const QString &line)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder(line + QLatin1Char('\n'));
    return out.write(bytes) == bytes.size();
}

QStringList DownloadRecords::readLines(const QString &file)
{
    QByteArray data;
    QStringList lines;
    if (!readAll(file, &data))
        return lines;
    for (const QByteArray &raw : rawLines(data))
        lines.append(decoded(raw));
    return lines;
}

bool DownloadRecords::dropUrl(const QString &file, const QString &url)
{
    QByteArray data;
    if (!readAll(file, &data))
        return false;
    QList<QByteArray> kept;
    for (QByteArray raw : rawLines(data)) {
        const QStringList fields = decoded(raw).split(QLatin1Char(','));
        if (fields.size() > UrlField && fields.at(UrlField).compare(url, Qt::CaseInsensitive) == 0)
            continue;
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
        if (!rows.contains(i + 1))
            kept.append(lines.at(i));
    }
    return rewrite(file, kept);
}

void DownloadRecords::removeFile(const QString &file)
{
    if (QFile::exists(file))
        QFile::remove(file);
}
