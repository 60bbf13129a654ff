#pragma once

#include "InstanceChannel.h"

#include <QApplication>

// The player's application object: one running player per user login. The first instance
// owns the shared segment and polls it once a second; a later one only forwards its link.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &key);

    bool isRunning() const;                 // another instance runs
    bool sendMessage(const QString &message); // false when no other instance runs

signals:
    void messageAvailable(QString message);
    void newInstance();

public slots:
    void checkForMessage();

private:
    InstanceChannel channel;
};
