#pragma once

#include <QString>

// What the play lists need from the window that holds them: stopping the other lists
// before one starts a chapter, the play bar's state, the login prompt and the single
// entry for queueing chapter downloads. The main window implements it and installs
// itself; tests install a recording stand-in. With no host installed the calls do nothing.
class ListHost
{
public:
    virtual ~ListHost() = default;

    virtual void stopAllLists() = 0;
    virtual void setPlayState(bool playing) = 0;
    virtual void on_loginBtn_clicked() = 0;
    virtual void slotDownSong(QString url, QString id, QString title, bool isNewUrl) = 0;

    static ListHost *instance() { return s_instance; }
    static void setInstance(ListHost *host) { s_instance = host; }

private:
    static inline ListHost *s_instance = nullptr;
};
