#pragma once

#include <QList>
#include <QObject>

class PlayListBase;
class QMenu;
class QWidget;

// The speed chapters play at, the same for every chapter of every list. Kept in the
// player's settings, so that it outlives a restart.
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
    // A menu "播放速度" with one checkable entry per choice; it follows the speed.
    QMenu *createMenu(QWidget *parent);

public slots:
    // Keeps rate (within minimum and maximum) and gives it to every engine.
    void setRate(double rate);

signals:
    void rateChanged(double rate);

private:
    QList<PlayListBase *> m_lists;
    double m_rate = 1.0;
};
