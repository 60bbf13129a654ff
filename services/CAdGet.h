#pragma once

#include "SAdInfo.h"

#include <QObject>
#include <QString>
#include <QVector>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the advertisement list (site base + "/ggpic/ad.txt") at construction, then the
// "main", "mid" and "personal" images in turn, stores them under "SongImage" in the
// current directory and reports everything once with sig_getAdFinish. A network error or
// an empty image address ends the chain without the signal. Only pictures on the web are
// fetched, each up to 8 MB, decoded and stored away from the GUI thread; any other address,
// or a larger picture, leaves its strip without a picture as undecodable data does.
class CAdGet : public QObject
{
    Q_OBJECT
public:
    enum Kind { KindNone = 0, KindList = 1, KindMain = 2, KindMid = 3, KindPersonal = 4 };

    // siteBase: the web site root; empty means the program's (g_siteBase).
    explicit CAdGet(QObject *parent = nullptr, const QString &siteBase = QString());

    // Local file of a position's image: current directory + "/SongImage/<position>.jpg".
    static QString imageFile(const QString &position);

    // Reads up to three lines "position^image address^link" of the list file, in the
    // system's 8-bit code page; a line with fewer than three fields is skipped and the link
    // does not keep the line terminator.
    static QVector<SAdInfo> readList(QIODevice *list);

signals:
    void sig_getAdFinish(QVector<SAdInfo> info);

private slots:
    void httpFinished(QNetworkReply *reply);

private:
    void storeImage(Kind kind, const QByteArray &data);
    void fetchImage(Kind kind);
    // The step after a position's image was handled: the next image, or the signal.
    void fetchAfter(Kind kind);

    QNetworkAccessManager *m_manager = nullptr; // child
    Kind m_kind = KindNone;
    QVector<SAdInfo> m_info;
};
