#pragma once

#include "DownloadQueue.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class DownObject;
class QAction;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The download tab: the queue ("正在下载", one row per download with its live progress bar
// and speed) and the finished list ("已下载"). Row 0 of each table is a header row of
// ordinary items; data row k shows line k of the matching record file. The panel owns the
// queue order, starts the next download when none runs, restores both lists from the
// record files, and tells the local files list to rescan after every completed download.
class DownPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DownPanel(QWidget *parent = nullptr);
    ~DownPanel() override;

    // Takes the download into the queue with a new row showing its two widgets. False,
    // changing nothing, when the URL is already queued. The panel then owns downObject.
    bool addToQueue(DownObject *downObject, const QString &url, const QString &id, const QString &title,
                    QProgressBar *progressBar, QPushButton *speedButton);
    const DownloadQueue &queue() const { return m_queue; }

signals:
    void updateLocalList();

public slots:
    void slotDownFinished(QString url, QString id, QString path, QString size);
    void readFileToDownloading();
    void onTimerCheckThread();
    void on_startDownBtn_clicked();
    void on_stopDownBtn_clicked();
    void on_deleteDownBtn_clicked();
    void on_clearDownloadingBtn_clicked();
    void on_selAllBtn_clicked();
    void on_cancelSelAllBtn_clicked();
    void on_clearDownloadedBtn_clicked();
    void on_deleteDownloadedBtn_clicked();
    void on_downloadedTable_customContextMenuRequested(QPoint pos);
    void on_downloadedTable_itemClicked(QTableWidgetItem *item);
    void slotOpenFolder();

private:
    void setupForm();
    void loadFinishedList();
    void appendFinishedRow(const QStringList &fields);
    void refreshSelection();
    void setAllChecked(bool checked);
    QList<int> checkedRows(const QTableWidget *table) const;
    DownObject *dropQueueRow(int row); // removes row k and hands over its download

    QTableWidget *downloadingTable = nullptr;
    QTableWidget *downloadedTable = nullptr;
    DownloadQueue m_queue;
    int m_clickedRow = -1; // finished-table row last clicked or right-clicked
    QTimer m_queueTimer;
    QAction *m_openFolderAction = nullptr;
};
