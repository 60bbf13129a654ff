#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class UpdateWidget;
}

// The updater's small window and its whole flow: fetch "version.txt" from the server
// prefix, compare its first line with the player's version, fetch and install the archive
// it names when they differ, and start the player again with "ok". Every path after the
// prefix is known ends by starting the player and emitting finished().
//
// All files are read and written in the current directory, the installation folder.
class UpdateWidget : public QWidget
{
    Q_OBJECT

public:
    // A transfer that makes no progress for this long counts as a network error, so that a
    // stalled server cannot keep the player from starting.
    static constexpr int kTransferTimeoutMs = 30000;

    UpdateWidget(const QString &localVersion, const QString &serverPrefix,
                 int transferTimeoutMs = kTransferTimeoutMs, QWidget *parent = nullptr);
    ~UpdateWidget() override;

    QString labelText() const;
    QString archiveName() const { return m_archiveName; }
    QStringList unpackedFiles() const { return m_unpackedFiles; }

Q_SIGNALS:
    // The work is over and the player has been started: the event loop may end. Emitted
    // once, from the event loop.
    void finished();

public Q_SLOTS:
    void replyFinished(QNetworkReply *reply);
    void updateSoft();
    void startMainProcess();

private:
    void requestVersionFile();
    void install();
    void get(const QString &fileName);
    void showError(const QString &text);

    std::unique_ptr<Ui::UpdateWidget> ui;
    std::unique_ptr<QNetworkAccessManager> manager;
    QString m_localVersion;
    QString m_serverPrefix;
    const QString m_versionFile;
    QString m_archiveName;
    const QString m_playerFile;
    QStringList m_unpackedFiles;
    bool m_ended = false;
};
