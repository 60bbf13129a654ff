#pragma once

#include <QObject>
#include <QString>

// Desktop notifications through org.freedesktop.Notifications on the session bus. Sent
// without waiting for an answer; without a bus nothing is shown and the log says so once.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void notify(const QString &summary, const QString &body);

private:
    bool m_busMissingSaid = false;
};
