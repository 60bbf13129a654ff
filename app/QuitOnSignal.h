#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop in an orderly way when the session asks the player to stop
// (SIGTERM, SIGINT, SIGHUP on Unix), so that the single-instance segment and its lock are
// released instead of being left behind. Does nothing on other platforms.
class QuitOnSignal : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier *notifier = nullptr;
};
