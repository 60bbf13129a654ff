#pragma once

#include <QSharedMemory>
#include <QString>
#include <optional>

// The shared segment through which a later start of the player hands its link to the
// running one.
//
// Layout: byte 0 is the state marker, '0' = empty, '1' = a message is waiting; when it is
// '1', the bytes after it hold the message as UTF-8 ending with a zero byte. Every access
// happens under the segment's own system lock. A message longer than the segment is cut.
class InstanceChannel
{
public:
    // Fixed room of the segment: one memory page, which is what a one-byte segment
    // occupies anyway; the platform does not always report the rounded size.
    static constexpr int kCapacity = 4096;

    // Opens the segment of that key: attaches when another instance owns it, else creates it.
    explicit InstanceChannel(const QString &key);
    ~InstanceChannel();

    InstanceChannel(const InstanceChannel &) = delete;
    InstanceChannel &operator=(const InstanceChannel &) = delete;

    bool isRunning() const { return running; } // another instance owns the segment
    bool isOwner() const { return owner; }     // this one created it and listens

    // Writes "1" + message + zero byte; false when no other instance runs.
    bool sendMessage(const QString &message);

    // Takes the waiting message, if any, and marks the segment empty again.
    std::optional<QString> takeMessage();

    // The segment key for one user login: two users of one machine must not share it.
    static QString perUserKey(const QString &base);

private:
    QSharedMemory sharedMemory;
    bool running = false;
    bool owner = false;
};
