#include "ListLocal.h"

#include <QPointer>

#include "VLCPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

ListLocal::ListLocal(QWidget *parent) : PlayListBase(QStringLiteral("ListLocal"), parent)
{
    updateList();
}

ListLocal *ListLocal::instance()
{
    // The window that shows the list owns it; should the window go, the next caller
    // gets a fresh list instead of a dangling one.
    static QPointer<ListLocal> shared;
    if (!shared)
        shared = new ListLocal();
    return shared;
}

bool ListLocal::scanFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            scanFolder(entry.absoluteFilePath());
        else if (entry.suffix() == QLatin1String("mp3") && entry.size() != 0)
            files.insert(entry.absoluteFilePath(), entry.fileName());
    }
    return true;
}

QString ListLocal::playableAddress(const QString &stored) const
{
    // The file may have been replaced by a link since the folder was read.
    const QString root = QFileInfo(QStringLiteral("ZRDownload")).canonicalFilePath();
    const QString file = QFileInfo(stored).canonicalFilePath();
    if (root.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return QString();
    return stored;
}

void ListLocal::updateList()
{
    if (!scanFolder(QStringLiteral("ZRDownload")))
        return;
    // The engine may be playing one of the items about to be rebuilt: remember it by path
    // so that the current and the next file stay the right ones.
    const QString playing = player->location();
    // A file that ended as the last one has finished the list: the files added now wait
    // for the listener.
    if (!nextItem && player->state() == VLCPlayer::Ended)
        endSeen = true;

    chapterItems.clear();
    nextItem = nullptr;
    treeWidget->clear();
    QList<QTreeWidgetItem *> items;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        auto *item = new QTreeWidgetItem(QStringList(it.value()));
        item->setData(0, AddressRole, it.key());
        item->setData(0, IndexRole, int(chapterItems.size()));
        chapterItems.append(item);
        items.append(item);
    }
    treeWidget->insertTopLevelItems(0, items);

    const int found = indexOfLocation(playing);
    currentIndex = found < 0 ? 0 : found;
    if (found >= 0)
        updateNextItem();
}
