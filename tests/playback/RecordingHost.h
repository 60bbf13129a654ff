/*
 * A ListHost whose constructor registers it as the instance and whose destructor clears it again;
 * each override only counts or records its call in a public field, where tests read what the lists
 * asked of the window.
 */
#pragma once

#include "ListHost.h"

#include <QList>
#include <QStringList>

// A window stand-in that records what the lists ask of it.
class RecordingHost : public ListHost
{
public:
    struct Download
    {
        QString url, id, title;
        bool isNewUrl;
    };

    RecordingHost() { ListHost::setInstance(this); }
    ~RecordingHost() override { ListHost::setInstance(nullptr); }

    void stopAllLists() override { ++stopAllCount; }
    void setPlayState(bool playing) override { playStates.append(playing); }
    void on_loginBtn_clicked() override { ++loginPrompts; }
    void slotDownSong(QString url, QString id, QString title, bool isNewUrl) override
    {
        downloads.append({url, id, title, isNewUrl});
    }

    int stopAllCount = 0;
    int loginPrompts = 0;
    QList<bool> playStates;
    QList<Download> downloads;
};
