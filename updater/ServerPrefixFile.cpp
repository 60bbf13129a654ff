/*
 * Checks that the prefix file exists and is not empty before reading its first line, so callers
 * can report each failure as its own status.
 */
#include "ServerPrefixFile.h"

#include <QFile>
#include <QFileInfo>

ServerPrefixFile::Status ServerPrefixFile::read(const QString &path, QString *prefix)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return Status::MissingOrEmpty;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::OpenFailed;
    char line[50] = {};
    const qint64 length = file.readLine(line, sizeof line);
    *prefix = QString::fromLocal8Bit(line, int(qMax<qint64>(length, 0)));
    return Status::Ok;
}
