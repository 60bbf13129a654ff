/*
 * Builds the download panel with two tables: the queue of chapters to fetch, each row holding a
 * progress bar and speed button, and the finished chapters read from the finished record file. In
 * both tables row 0 holds the header texts, so queue row r belongs to m_queue index r - 1, and
 * every row loop starts at 1. After construction, finished rows load through BackgroundStart,
 * queue records are re-requested through ListHost two seconds later, and a two-second timer asks
 * m_queue to start its next download. A finished download moves from the queue table and queue
 * file into the finished table, and the local list is told to update.
 */
#include "DownPanel.h"

#include "BackgroundStart.h"
#include "DownObject.h"
#include "DownloadLog.h"
#include "DownloadRecords.h"
#include "ListHost.h"
#include "ListLocal.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>

namespace {

// Column 3 of the queue table holds the address, and column 2 of the finished table holds the
// saved path; the check box is column 5 in both, so checkedRows and the check helpers serve either
// table.
constexpr int kUrlColumn = 3;
constexpr int kCheckColumn = 5;
constexpr int kPathColumn = 2;

QTableWidgetItem *textItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QTableWidgetItem *checkItem()
{
    auto *item = new QTableWidgetItem;
    item->setCheckState(Qt::Unchecked);
    return item;
}

// The header texts become an ordinary row 0 while the real header views stay hidden, so data
// always starts at row 1 and the header row scrolls and selects like the rest.
QTableWidget *makeTable(QWidget *parent, const char *name, const QRect &geometry, const QStringList &header)
{
    auto *table = new QTableWidget(parent);
    table->setObjectName(QLatin1String(name));
    table->setGeometry(geometry);
    table->setColumnCount(int(header.size()));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    table->insertRow(0);
    for (int column = 0; column < header.size(); ++column)
        table->setItem(0, column, textItem(header.at(column)));
    return table;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A row of buttons at fixed geometry, laid out left to right without margins.
QWidget *buttonRow(QWidget *parent, const char *name, const char *layoutName, const QRect &geometry,
                   const QList<QPushButton *> &buttons)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    row->setGeometry(geometry);
    auto *layout = new QHBoxLayout(row);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *button : buttons) {
        button->setParent(row);
        layout->addWidget(button);
    }
    return row;
}

// Built once on first call and returned by reference for every later call.
const QString &panelStyle()
{
    static const QString style = QStringLiteral(
        " QRadioButton::indicator { width: 1px; } QRadioButton::hover{ background-color: rgba(255, 255, 255, 10); } "
        "QRadioButton::checked{ background-color: rgba(255, 255, 255, 50); } QScrollBar:vertical{background-image: "
        "url(:/main/image/main_bg.png);}"
        "QPushButton{background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 #5B5F5F, stop: 0.5 "
        "#0C2436,stop: 1.0 #27405A);"
        " border-style: outset; border-width: 1px;border-radius: 5px;border-color: #11223F;padding: 1px;}"
        "QPushButton::hover,QToolButton::hover{background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 "
        "#758385, stop: 0.5 #122C39, stop: 1.0 #0E7788);border-color: #11505C;}"
        "QPushButton::pressed,QToolButton::pressed{background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 "
        "#969B9C, stop: 0.5 #16354B,stop: 1.0 #244F76); border-color: #11505C;}   ");
    return style;
}

} // namespace

DownPanel::DownPanel(QWidget *parent) : QWidget(parent)
{
    setupForm();
    BackgroundStart::run(this, [this] { loadFinishedList(); });
    // The queue records are re-requested through ListHost two seconds after construction;
    // readFileToDownloading does nothing when no ListHost instance exists at that moment.
    QTimer::singleShot(2000, this, &DownPanel::readFileToDownloading);
    setStyleSheet(panelStyle());
    connect(this, &DownPanel::updateLocalList, ListLocal::instance(), &ListLocal::updateList);
    // Every two seconds m_queue.startNext decides whether a queued download may begin, so a failed
    // or stopped download is left to m_queue's own checks.
    m_queueTimer.setInterval(2000);
    connect(&m_queueTimer, &QTimer::timeout, this, &DownPanel::onTimerCheckThread);
    m_queueTimer.start();
    downloadedTable->setContextMenuPolicy(Qt::CustomContextMenu);
    m_openFolderAction = new QAction(QStringLiteral("打开文件夹"), this);
    connect(m_openFolderAction, &QAction::triggered, this, &DownPanel::slotOpenFolder);
}

DownPanel::~DownPanel() = default;

void DownPanel::setupForm()
{
    setObjectName(QStringLiteral("DownPanel"));
    resize(700, 630);
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 0, 700, 630);
    widget->setStyleSheet(QStringLiteral("background-image: url(:/main/image/main_bg.png);"));

    makeButton(widget, "pushButton", QStringLiteral("正在下载"))->setGeometry(10, 10, 75, 31);
    downloadingTable = makeTable(widget, "downloadingTable", QRect(10, 50, 681, 261),
                                 {QStringLiteral("资源ID"), QStringLiteral("资源名字"), QStringLiteral("下载进度"),
                                  QStringLiteral("下载链接"), QStringLiteral("下载速度"), QStringLiteral("选项")});
    downloadingTable->setColumnWidth(kUrlColumn, 200);
    downloadingTable->setAccessibleName(QStringLiteral("正在下载"));
    makeButton(widget, "pushButton_2", QStringLiteral("已下载"))->setGeometry(10, 320, 75, 31);
    downloadedTable = makeTable(widget, "downloadedTable", QRect(10, 360, 681, 261),
                                {QStringLiteral("资源ID"), QStringLiteral("资源名字"), QStringLiteral("保存路径"),
                                 QStringLiteral("文件大小"), QStringLiteral("下载状态"), QStringLiteral("选项")});
    downloadedTable->setColumnWidth(kPathColumn, 200);
    downloadedTable->setAccessibleName(QStringLiteral("已下载"));

    // Each entry pairs an object name and label with the slot its clicked signal reaches; the
    // array order is the left-to-right order of the buttons in their row.
    const struct
    {
        const char *name;
        const char *text;
        void (DownPanel::*slot)();
    } queueButtons[] = {
        {"startDownBtn", "开始", &DownPanel::on_startDownBtn_clicked},
        {"stopDownBtn", "停止", &DownPanel::on_stopDownBtn_clicked},
        {"deleteDownBtn", "删除", &DownPanel::on_deleteDownBtn_clicked},
        {"cancelSelAllBtn", "取消选中", &DownPanel::on_cancelSelAllBtn_clicked},
        {"clearDownloadingBtn", "清空", &DownPanel::on_clearDownloadingBtn_clicked},
        {"selAllBtn", "全选", &DownPanel::on_selAllBtn_clicked},
    },
      finishedButtons[] = {
          {"clearDownloadedBtn", "清空", &DownPanel::on_clearDownloadedBtn_clicked},
          {"deleteDownloadedBtn", "删除", &DownPanel::on_deleteDownloadedBtn_clicked},
      };
    QList<QPushButton *> queueRow, finishedRow;
    for (const auto &button : queueButtons) {
        queueRow.append(makeButton(widget, button.name, QString::fromUtf8(button.text)));
        connect(queueRow.last(), &QPushButton::clicked, this, button.slot);
    }
    for (const auto &button : finishedButtons) {
        finishedRow.append(makeButton(widget, button.name, QString::fromUtf8(button.text)));
        connect(finishedRow.last(), &QPushButton::clicked, this, button.slot);
    }
    buttonRow(widget, "layoutWidget1", "horizontalLayout_2", QRect(222, 14, 471, 31), queueRow);
    buttonRow(widget, "layoutWidget", "horizontalLayout", QRect(530, 324, 161, 31), finishedRow);

    connect(downloadedTable, &QTableWidget::customContextMenuRequested, this,
            &DownPanel::on_downloadedTable_customContextMenuRequested);
    connect(downloadedTable, &QTableWidget::itemClicked, this, &DownPanel::on_downloadedTable_itemClicked);
}

bool DownPanel::addToQueue(DownObject *downObject, const QString &url, const QString &id, const QString &title,
                           QProgressBar *progressBar, QPushButton *speedButton)
{
    Q_UNUSED(title) // the chapter title is not shown
    if (!m_queue.add(url, downObject))
        return false;
    const int row = downloadingTable->rowCount();
    downloadingTable->insertRow(row);
    downloadingTable->setItem(row, 0, textItem(id));
    downloadingTable->setItem(row, 1, textItem(DownloadRecords::chapterName(url)));
    // The bar starts at 0 of 100 until the DownObject's one-second tick sets the maximum from the
    // real file size.
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    downloadingTable->setCellWidget(row, 2, progressBar);
    downloadingTable->setItem(row, kUrlColumn, textItem(url));
    speedButton->setText(QStringLiteral("0KB/s"));
    downloadingTable->setCellWidget(row, 4, speedButton);
    downloadingTable->setItem(row, kCheckColumn, checkItem());
    return true;
}

void DownPanel::loadFinishedList()
{
    // Row k stays line k: every line gets a row, whatever it holds.
    for (const QString &line : DownloadRecords::readLines(DownloadRecords::finishedFile())) {
        DownloadRecords::FinishedRecord record;
        // A line that does not parse still gets a row, empty but with its check box, so that
        // deleting checked rows removes the matching line numbers from the file.
        if (DownloadRecords::parseFinishedLine(line, &record))
            appendFinishedRow({record.id, record.fileName, record.path, record.size, record.status});
        else
            appendFinishedRow({});
    }
}

// Fields 0 to 4 of a finished record (id, name, path, size, status) and a check box.
void DownPanel::appendFinishedRow(const QStringList &fields)
{
    // Fewer than five fields leave the remaining cells without items; the check box always goes to
    // column 5.
    const int row = downloadedTable->rowCount();
    downloadedTable->insertRow(row);
    for (int column = 0; column < fields.size(); ++column)
        downloadedTable->setItem(row, column, textItem(fields.at(column)));
    downloadedTable->setItem(row, kCheckColumn, checkItem());
}

// Re-requests every queue record through the window's download entry, in file order,
// without recording them again. A record whose chapter is already finished (recorded and
// on disk: the program stopped between the two record writes) is dropped instead.
void DownPanel::readFileToDownloading()
{
    ListHost *host = ListHost::instance();
    if (!host)
        return;
    // Keyed by addressKey, so a queue record matches a finished record whenever both addresses
    // give the same key.
    QHash<QString, QString> finishedPaths; // address key -> saved path
    for (const DownloadRecords::FinishedRecord &record : DownloadRecords::readFinished()) {
        if (!record.url.isEmpty())
            finishedPaths.insert(DownloadRecords::addressKey(record.url), record.path);
    }
    QStringList finished;
    for (const DownloadRecords::QueueRecord &record : DownloadRecords::readQueue()) {
        const QString path = finishedPaths.value(DownloadRecords::addressKey(record.url));
        // A record counts as finished only when a finished record of its address has a non-empty
        // path that exists as a file; otherwise it is requested again.
        if (!path.isEmpty() && QFileInfo(path).isFile())
            finished.append(record.url);
        else
            host->slotDownSong(record.url, record.id, QString(), false);
    }
    // Dropped after the loop, by address, so the queue file changes only once every record has
    // been handled.
    for (const QString &url : std::as_const(finished))
        DownloadRecords::dropUrl(DownloadRecords::queueFile(), url);
}

void DownPanel::onTimerCheckThread()
{
    m_queue.startNext();
}

void DownPanel::slotDownFinished(QString url, QString id, QString path, QString size)
{
    // A negative index means the row is already gone (deleted or cleared), yet the finished row is
    // still added and the queue record still dropped.
    const int index = m_queue.indexOf(url);
    if (index >= 0)
        dropQueueRow(index + 1)->deleteLater(); // the object is still inside its completion
    appendFinishedRow({id, DownloadRecords::chapterName(url), path, size, QStringLiteral("下载完成")});
    // The queue record is dropped only after the finished record exists, so the address always
    // stays in at least one of the two files.
    DownloadRecords::dropUrl(DownloadRecords::queueFile(), url);
    emit updateLocalList();
}

// Removes table row r and takes m_queue entry r - 1 together; the caller receives the object, and
// each caller here stops it or deletes it later.
DownObject *DownPanel::dropQueueRow(int row)
{
    downloadingTable->removeRow(row);
    return m_queue.take(row - 1);
}

// Rows come back in ascending order, from 1, and only rows whose check item exists and is checked
// are included.
QList<int> DownPanel::checkedRows(const QTableWidget *table) const
{
    QList<int> rows;
    for (int row = 1; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, kCheckColumn);
        if (item && item->checkState() == Qt::Checked)
            rows.append(row);
    }
    return rows;
}

// Each row's object is found by the address text in column 3; a row whose address is not in
// m_queue is skipped.
void DownPanel::refreshSelection()
{
    const QList<int> checked = checkedRows(downloadingTable);
    for (int row = 1; row < downloadingTable->rowCount(); ++row) {
        if (DownObject *object = m_queue.find(downloadingTable->item(row, kUrlColumn)->text()))
            object->setSelected(checked.contains(row));
    }
}

void DownPanel::on_startDownBtn_clicked()
{
    refreshSelection();
    m_queue.startFirstSelected();
}

// Stopping keeps the rows but discards each selected download's partial file, so a later start
// begins from the first byte.
void DownPanel::on_stopDownBtn_clicked()
{
    refreshSelection();
    for (DownObject *object : m_queue.inUrlOrder()) {
        if (object->isSelected())
            object->stop();
    }
}

void DownPanel::on_deleteDownBtn_clicked()
{
    QList<int> rows = checkedRows(downloadingTable);
    // Removed from the bottom up so that each removal leaves the rows still to be removed where
    // they were: with rows 2 and 4 checked, row 4 goes first and row 2 stays row 2.
    std::reverse(rows.begin(), rows.end());
    for (int row : rows) {
        DownObject *object = dropQueueRow(row);
        object->stop();
        DownloadRecords::dropUrl(DownloadRecords::queueFile(), object->url());
        object->deleteLater();
    }
}

void DownPanel::on_clearDownloadingBtn_clicked()
{
    // Rows are taken from the end until only the header row 0 remains; the queue file is then
    // removed whole instead of once per address.
    while (downloadingTable->rowCount() > 1) {
        DownObject *object = dropQueueRow(downloadingTable->rowCount() - 1);
        object->stop();
        object->deleteLater();
    }
    DownloadRecords::removeFile(DownloadRecords::queueFile());
}

void DownPanel::setAllChecked(bool checked)
{
    for (int row = 1; row < downloadingTable->rowCount(); ++row) {
        if (QTableWidgetItem *item = downloadingTable->item(row, kCheckColumn))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void DownPanel::on_selAllBtn_clicked() { setAllChecked(true); }
void DownPanel::on_cancelSelAllBtn_clicked() { setAllChecked(false); }

void DownPanel::on_clearDownloadedBtn_clicked()
{
    // One row stays, the header; the clicked row is reset so that slotOpenFolder cannot reach a
    // row that no longer exists.
    downloadedTable->setRowCount(1);
    m_clickedRow = -1;
    DownloadRecords::removeFile(DownloadRecords::finishedFile());
}

void DownPanel::on_deleteDownloadedBtn_clicked()
{
    const QList<int> rows = checkedRows(downloadedTable);
    // Table rows are removed only when dropRows succeeds on the file, keeping row k in step with
    // line k; nothing happens when no row is checked.
    if (rows.isEmpty() || !DownloadRecords::dropRows(DownloadRecords::finishedFile(), rows))
        return;
    // Removed from the last row backwards, for the same reason as in the queue delete.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        downloadedTable->removeRow(*row);
    m_clickedRow = -1;
}

void DownPanel::on_downloadedTable_customContextMenuRequested(QPoint pos)
{
    QTableWidgetItem *item = downloadedTable->itemAt(pos);
    if (!item)
        return;
    // A right click also sets m_clickedRow, which slotOpenFolder reads when the action fires.
    on_downloadedTable_itemClicked(item);
    // Only a data row's saved-path cell offers the menu.
    if (item->column() != kPathColumn || item->row() < 1)
        return;
    auto *menu = new QMenu(this);
    // Each menu deletes itself when closed; the action belongs to the panel and is shared by every
    // menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_openFolderAction);
    menu->popup(QCursor::pos());
}

void DownPanel::on_downloadedTable_itemClicked(QTableWidgetItem *item)
{
    m_clickedRow = item ? item->row() : -1;
}

// Opens the folder of the recorded row's saved file in the desktop's file manager. The
// folder travels as one URL, so spaces and other characters arrive unchanged.
void DownPanel::slotOpenFolder()
{
    // Guards against the header row and against a row index left over after rows were removed.
    if (m_clickedRow < 1 || m_clickedRow >= downloadedTable->rowCount())
        return;
    const QTableWidgetItem *pathItem = downloadedTable->item(m_clickedRow, kPathColumn);
    if (!pathItem || pathItem->text().isEmpty())
        return;
    const QString folder = QFileInfo(pathItem->text()).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCWarning(lcDownload).noquote() << "cannot open folder" << folder;
}
