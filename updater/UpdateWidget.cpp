/*
 * Runs one update pass that starts in the constructor. The version file is requested first, and
 * each finished reply is written under a name derived from its requested address. That name
 * decides whether updateSoft compares versions and requests the archive, or install unpacks it.
 * The archive name chosen in updateSoft is state shared with replyFinished and install. Errors,
 * the no-update case and the end of install all lead to startMainProcess.
 */
#include "UpdateWidget.h"

#include "Globals.h"
#include "MessageBoxHelper.h"
#include "NetworkTrust.h"
#include "UpdateRules.h"
#include "ZipUnpacker.h"
#include "ui_UpdateWidget.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace {

const QString kErrorTitle = QStringLiteral("错误");
const QString kNoticeTitle = QStringLiteral("提示");

// Reads one line of at most maxBytes bytes, in the system's 8-bit code page, line feed kept.
QString readLine(QFile &file, int maxBytes)
{
    // QFile::readLine writes at most size−1 bytes plus a null, so a buffer of maxBytes+1 yields up
    // to maxBytes bytes. A read error (-1) is clamped to an empty string.
    QByteArray line(maxBytes + 1, '\0');
    const qint64 length = file.readLine(line.data(), line.size());
    return QString::fromLocal8Bit(line.constData(), int(qMax<qint64>(length, 0)));
}

} // namespace

UpdateWidget::UpdateWidget(const QString &localVersion, const QString &serverPrefix, int transferTimeoutMs,
                           QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::UpdateWidget>()),
      manager(std::make_unique<QNetworkAccessManager>()),
      m_localVersion(localVersion),
      m_serverPrefix(serverPrefix),
      m_versionFile(QStringLiteral("version.txt")),
      m_playerFile(g_playerFile)
{
    ui->setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(209, 40);
    setStyleSheet(QStringLiteral("background-color: rgb(74, 74, 74);   color: rgb(255, 255, 255);"));

    NetworkTrust::secure(manager.get());
    manager->setTransferTimeout(transferTimeoutMs);
    connect(manager.get(), &QNetworkAccessManager::finished, this, &UpdateWidget::replyFinished);
    qDebug() << "get new info.";
    requestVersionFile();
    qDebug() << "host:" << m_serverPrefix;
}

UpdateWidget::~UpdateWidget() = default;

QString UpdateWidget::labelText() const
{
    return ui->label->text();
}

void UpdateWidget::requestVersionFile()
{
    // Without a local version there is nothing to compare, so the player is started at once.
    if (m_localVersion.isEmpty()) {
        qDebug() << "version is empty";
        startMainProcess();
        return;
    }
    qDebug() << "getfile" << m_serverPrefix + m_versionFile;
    get(m_versionFile);
}

void UpdateWidget::get(const QString &fileName)
{
    manager->get(QNetworkRequest(UpdateRules::fileAddress(m_serverPrefix, fileName)));
}

void UpdateWidget::showError(const QString &text)
{
    MessageBoxHelper::information(this, kErrorTitle, text);
}

void UpdateWidget::replyFinished(QNetworkReply *reply)
{
    // Deferred deletion keeps the reply usable for the rest of this slot.
    reply->deleteLater();
    // The requested address, not a redirect target: only our own request decides the name.
    const QUrl address = reply->request().url();
    const QString name = UpdateRules::localFileName(address, m_serverPrefix);

    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << address;
        showError((name == m_versionFile ? QStringLiteral("获取新版本信息失败！") : QStringLiteral("下载文件失败！")) +
                  address.toString());
        startMainProcess();
        return;
    }

    qDebug() << "get file ok:" << name;
    // Only a plain name in the installation folder is ever written.
    QFile file(name);
    // Removal is gated by the same plain-name test as the write, so a name with a folder part
    // deletes nothing.
    if (UpdateRules::isPlainFileName(name) && QFileInfo::exists(name))
        QFile::remove(name);
    if (!UpdateRules::isPlainFileName(name) || !file.open(QIODevice::WriteOnly)) {
        showError(QStringLiteral("打开文件失败！") + name);
        qDebug() << "failed.." << name;
        startMainProcess();
        return;
    }
    file.write(reply->readAll());
    file.close();

    if (name == m_versionFile) {
        updateSoft();
    } else if (name == m_archiveName) {
        install();
        // install ends in startMainProcess, whose finished signal arrives later from the event
        // loop, so the archive is still removed before the loop quits.
        QFile::remove(m_archiveName);
    } else {
        // Stored under a name we did not ask for (the archive name carried a line end that
        // the address lost): there is nothing to install.
        startMainProcess();
    }
}

void UpdateWidget::updateSoft()
{
    QFile versionFile(m_versionFile);
    if (!versionFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showError(QStringLiteral("打开文件失败！") + m_versionFile);
        startMainProcess();
        return;
    }
    // Text mode turns a CRLF ending into a line feed, which isNewVersion then drops. At most 19
    // bytes are read.
    const QString serverVersion = readLine(versionFile, 19);
    versionFile.close();
    if (serverVersion.isEmpty()) {
        showError(QStringLiteral("文件为空！"));
        startMainProcess();
        return;
    }
    if (!UpdateRules::isNewVersion(serverVersion, m_localVersion)) {
        qDebug() << "no new version.";
        startMainProcess();
        return;
    }
    qDebug() << "have new version.";

    // The archive name is the second line exactly as stored, so it must be the last line.
    QFile raw(m_versionFile);
    // The file is reopened without Text mode and its first line skipped. If it cannot be opened,
    // the archive name stays empty and fails the plain-name test below.
    if (raw.open(QIODevice::ReadOnly)) {
        raw.readLine();
        m_archiveName = readLine(raw, 29);
    }
    qDebug() << "update file:" << m_archiveName;
    // A name with a folder part could write outside the installation folder, and the version
    // file itself would be fetched again and again: both are refused like a failed download.
    if (!UpdateRules::isPlainFileName(m_archiveName) || m_archiveName == m_versionFile) {
        showError(QStringLiteral("下载文件失败！") + m_serverPrefix + m_archiveName);
        startMainProcess();
        return;
    }
    get(m_archiveName);
    ui->label->setText(QStringLiteral("正在更新 ... ..."));
}

void UpdateWidget::install()
{
    // Cleared so that the list holds only this archive's entries.
    m_unpackedFiles.clear();
    const QString folder = QDir::currentPath();
    const ZipUnpacker::Result result =
        ZipUnpacker::unpack(folder + QLatin1Char('/') + m_archiveName, folder, &m_unpackedFiles);
    // Every status falls through to starting the player; the failures only add a notice first.
    switch (result.status) {
    case ZipUnpacker::Status::Ok:
        break;
    case ZipUnpacker::Status::OpenFailed:
        MessageBoxHelper::information(this, kNoticeTitle, QStringLiteral("打开更新包出错！"));
        break;
    case ZipUnpacker::Status::TooLarge:
        MessageBoxHelper::information(this, kNoticeTitle, QStringLiteral("更新包解压后过大，未安装更新"));
        break;
    case ZipUnpacker::Status::UnsafeEntry:
    case ZipUnpacker::Status::WriteFailed:
        MessageBoxHelper::information(this, kNoticeTitle, QStringLiteral("解压文件出错") + result.path);
        break;
    }
    startMainProcess();
}

void UpdateWidget::startMainProcess()
{
    // Several paths can reach here, and this guard makes the player start once and finished fire
    // once.
    if (m_ended)
        return;
    m_ended = true;
    const QString player = QDir::current().absoluteFilePath(m_playerFile);
    // A missing player is reported, but the start is still attempted.
    if (!QFileInfo::exists(player))
        MessageBoxHelper::information(this, kNoticeTitle, QStringLiteral("主程序不存在") + m_playerFile);
    QProcess::startDetached(player, {QStringLiteral("ok")}, QDir::currentPath());
    // Posted with zero delay, because the constructor may already get here before main connects
    // finished to quit. Delivery from the event loop comes after that connection.
    QTimer::singleShot(0, this, &UpdateWidget::finished);
}
