#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Paces the album requests for the user's marked books: one id every 300 ms, whether or not
// earlier answers have come. The ids only grow; a later batch continues after the last id
// requested, so each id is asked for once per run.
class FavouriteAlbums : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 300;

    explicit FavouriteAlbums(QObject *parent = nullptr);

    // Appends ids and (re)starts the pacing.
    void add(const QStringList &ids);

    const QStringList &ids() const { return favouriteIds; }
    int next() const { return nextFavourite; }
    bool isRunning() const { return timer.isActive(); }

signals:
    void requestAlbum(QString id);

public slots:
    // One tick: asks for the next id, or stops when all have been asked for.
    void step();

private:
    QStringList favouriteIds;
    int nextFavourite = 0;
    QTimer timer;
};
