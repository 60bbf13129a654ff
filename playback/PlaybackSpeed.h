#pragma once

#include <QList>
#include <QObject>

class NowPlaying;
class PlayListBase;
class QMenu;
class QWidget;

// The speed chapters play at and the volume boost for quiet recordings. Kept in the
// player's settings, so that they outlive a restart. Following what plays (followBooks), a
// speed or boost chosen while a book plays is kept for that book; the speed chosen without a
// book is the default for every book without its own.
class PlaybackSpeed : public QObject
{
    Q_OBJECT
public:
    static constexpr double minimum = 0.75;
    static constexpr double maximum = 2.0;
    // The speeds the menus offer.
    static QList<double> choices();
    // The settings file the speed is kept in (under the user's configuration folder).
    static QString settingsPath();

    // Reads the speed kept and gives it to the lists' engines.
    explicit PlaybackSpeed(const QList<PlayListBase *> &lists, QObject *parent = nullptr);

    double rate() const { return m_rate; }
    double defaultRate() const { return m_defaultRate; }
    int boost() const { return m_boost; }
    // A menu "播放速度" with one checkable entry per choice; it follows the speed.
    QMenu *createMenu(QWidget *parent);
    // A menu "音量增强": 100 %, 125 %, 150 %; it follows the boost.
    QMenu *createBoostMenu(QWidget *parent);
    // From now on the speed and boost are those of the book that plays.
    void followBooks(NowPlaying *nowPlaying);
    // The book whose speed and boost are in use (empty: none).
    void useBook(const QString &bookId);

public slots:
    // Keeps rate (within minimum and maximum) and gives it to every engine.
    void setRate(double rate);
    // Keeps the boost (100 to 150 percent) and gives it to every list.
    void setBoost(int percent);

signals:
    void rateChanged(double rate);
    void boostChanged(int percent);

private:
    void applyRate(double rate);
    void applyBoost(int percent);

    QList<PlayListBase *> m_lists;
    double m_rate = 1.0;
    double m_defaultRate = 1.0;
    int m_boost = 100;
    QString m_book;
};
