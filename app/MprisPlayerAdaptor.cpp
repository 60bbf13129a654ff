/*
 * Answers the desktop's media-control requests by reading from and forwarding to the NowPlaying
 * and PlaybackSpeed objects it is given, and holds no playback state of its own. Positions and
 * lengths arrive in milliseconds and seconds and leave as microseconds, so each getter multiplies
 * and each seek divides. The track id is built from the list and chapter index and ties metadata
 * and SetPosition together: a position request only acts when its id matches the chapter now
 * playing.
 */
#include "MprisPlayerAdaptor.h"

#include "DownImageHttp.h"
#include "NowPlaying.h"
#include "PlaybackSpeed.h"

#include <QFileInfo>
#include <QUrl>

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *object, NowPlaying *nowPlaying, PlaybackSpeed *speed,
                                       std::function<void(const QString &)> openLink)
    : QDBusAbstractAdaptor(object), m_nowPlaying(nowPlaying), m_speed(speed), m_openLink(std::move(openLink))
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    // Stopped breaks out to the final return, which gives the same answer.
    switch (m_nowPlaying->status()) {
    case NowPlaying::Playing: return QStringLiteral("Playing");
    case NowPlaying::Paused: return QStringLiteral("Paused");
    case NowPlaying::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

double MprisPlayerAdaptor::rate() const { return m_speed->rate(); }
void MprisPlayerAdaptor::setRate(double rate) { m_speed->setRate(rate); }
double MprisPlayerAdaptor::minimumRate() const { return PlaybackSpeed::minimum; }
double MprisPlayerAdaptor::maximumRate() const { return PlaybackSpeed::maximum; }
// The volume heard: the play bar's volume with the book's boost (up to 1.5).
double MprisPlayerAdaptor::volume() const { return m_nowPlaying->volume() / 100.0 * m_speed->boost() / 100.0; }
// This is the inverse of volume(): with a boost of 150, a requested 1.2 becomes 1.2*100*100/150 =
// 80 on the play bar, and volume() reads that back as 0.8*1.5 = 1.2.
void MprisPlayerAdaptor::setVolume(double volume) { m_nowPlaying->setVolume(qRound(volume * 100 * 100 / m_speed->boost())); }
// Milliseconds become microseconds, so 2500 ms is reported as 2500000.
qlonglong MprisPlayerAdaptor::position() const { return m_nowPlaying->positionMs() * 1000; }
bool MprisPlayerAdaptor::canGoNext() const { return m_nowPlaying->canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return m_nowPlaying->canGoPrevious(); }

QDBusObjectPath MprisPlayerAdaptor::trackId() const
{
    const int index = m_nowPlaying->chapterIndex();
    if (index < 0)
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // For list 2, chapter 7 the path is /org/aurelo/list2/chapter7. A new chapter or list gives a
    // new id, which makes SetPosition calls for the old one stale.
    return QDBusObjectPath(QStringLiteral("/org/aurelo/list%1/chapter%2").arg(m_nowPlaying->listIndex()).arg(index));
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    // With no chapter and no location, only the track id is sent, and it carries the no-track
    // path.
    if (m_nowPlaying->chapterIndex() < 0 && m_nowPlaying->location().isEmpty())
        return map;
    map.insert(QStringLiteral("xesam:title"), m_nowPlaying->chapterTitle());
    const QString book = m_nowPlaying->bookTitle();
    if (!book.isEmpty())
        map.insert(QStringLiteral("xesam:album"), book);
    const QString location = m_nowPlaying->location();
    if (!location.isEmpty()) {
        const QUrl url = location.contains(QLatin1String("://")) ? QUrl(location) : QUrl::fromLocalFile(location);
        map.insert(QStringLiteral("xesam:url"), url.toString());
    }
    const int length = m_nowPlaying->lengthSeconds();
    if (length > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(length) * 1000000);
    // The cover, once the cover cache holds it.
    const QString cover = m_nowPlaying->coverPath();
    if (DownImageHttp::isCachePath(cover) && QFileInfo::exists(DownImageHttp::cacheFile(cover)))
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(DownImageHttp::cacheFile(cover)).toString());
    return map;
}

void MprisPlayerAdaptor::Next() { m_nowPlaying->next(); }
void MprisPlayerAdaptor::Previous() { m_nowPlaying->previous(); }
void MprisPlayerAdaptor::Pause() { m_nowPlaying->pause(); }
void MprisPlayerAdaptor::PlayPause() { m_nowPlaying->playPause(); }
void MprisPlayerAdaptor::Stop() { m_nowPlaying->stop(); }
void MprisPlayerAdaptor::Play() { m_nowPlaying->play(); }

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    // The offset is in microseconds and may be negative. At 10000 ms with an offset of -15000000
    // the target is -5000000, which is clamped to 0 below.
    const qint64 target = m_nowPlaying->positionMs() * 1000 + offset;
    // Before the start: the start; past the end: the next chapter, as the interface asks.
    const qint64 length = qint64(m_nowPlaying->lengthSeconds()) * 1000000;
    // When the length is unknown (0 or less), no end check is made and the seek goes ahead.
    if (length > 0 && target >= length) {
        m_nowPlaying->next();
        return;
    }
    // Microseconds are cut to whole seconds, so a target of 12900000 seeks to second 12.
    m_nowPlaying->seekTo(int(qMax<qint64>(target, 0) / 1000000));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &track, qlonglong position)
{
    // A request for another chapter than the one playing (it changed meanwhile) is stale.
    if (track != trackId() || position < 0)
        return;
    const qint64 length = qint64(m_nowPlaying->lengthSeconds()) * 1000000;
    // A position beyond a known length is ignored rather than clamped.
    if (length > 0 && position > length)
        return;
    m_nowPlaying->seekTo(int(position / 1000000));
}

void MprisPlayerAdaptor::OpenUri(const QString &uri)
{
    // Only links of the player's own scheme, in any letter case, are passed on, and only when a
    // handler was given.
    if (uri.startsWith(QLatin1String("aurelo://"), Qt::CaseInsensitive) && m_openLink)
        m_openLink(uri);
}
