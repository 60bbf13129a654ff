#pragma once

#include "PlayListBase.h"

#include <QMap>

// The local files list: every non-empty ".mp3" file found under the download folder
// "ZRDownload", as a flat list ordered by full path, played from disk.
class ListLocal : public PlayListBase
{
    Q_OBJECT
public:
    explicit ListLocal(QWidget *parent = nullptr);
    static ListLocal *instance();

    // Full path -> file name of every file found so far (entries are only ever added).
    const QMap<QString, QString> &knownFiles() const { return files; }

public slots:
    void updateList();

protected:
    // A listed path, as long as the file it leads to lies below the download folder.
    QString playableAddress(const QString &stored) const override;
    int openKind() const override { return 0; }
    bool followsPlayingItem() const override { return false; }

private:
    bool scanFolder(const QString &folder);

    QMap<QString, QString> files;
};
