/*
 * Keeps the playback speed and the volume boost in an INI settings file and pushes them to every
 * list's engine. The constructor reads the default speed. Once followBooks has been called, each
 * track change goes through useBook, which loads that book's own values or falls back to the
 * defaults. setRate and setBoost write the chosen value for the current book, or for the speed
 * alone as the default when no book plays, and then apply it. applyRate and applyBoost skip
 * unchanged values and emit signals that keep the menus' checks in step.
 */
#include "PlaybackSpeed.h"

#include "AppPaths.h"
#include "NowPlaying.h"
#include "PlayListBase.h"
#include "VLCPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace {

const QString kRateKey = QStringLiteral("playback/rate");

// A book's own speed and boost; the id is the service's number, kept as a group name.
QString bookKey(const QString &bookId, const char *what)
{
    // The id goes in as the hex of its UTF-8 bytes, so no character of it can act as a separator
    // in the key: bookKey("12", "rate") gives "books/3132/rate".
    return QStringLiteral("books/") + QString::fromLatin1(bookId.toUtf8().toHex()) + QLatin1Char('/') +
           QLatin1String(what);
}

// A missing key, a non-number or NaN gives ok false or fails both comparisons, and a value outside
// 0.75 to 2.0 is refused. For example, a stored 3 returns otherwise.
double validRate(const QVariant &value, double otherwise)
{
    bool ok = false;
    const double rate = value.toDouble(&ok);
    return ok && rate >= PlaybackSpeed::minimum && rate <= PlaybackSpeed::maximum ? rate : otherwise;
}

// Rates read back from text or menu data may differ in the last bits. The 0.001 tolerance still
// lets 1.25 match the 1.25 choice.
bool sameRate(double a, double b)
{
    return qAbs(a - b) < 0.001;
}

} // namespace

QList<double> PlaybackSpeed::choices()
{
    return {0.75, 1.0, 1.25, 1.5, 2.0};
}

QString PlaybackSpeed::settingsPath()
{
    return AppPaths::configFolder() + QStringLiteral("/player.ini");
}

PlaybackSpeed::PlaybackSpeed(const QList<PlayListBase *> &lists, QObject *parent) : QObject(parent), m_lists(lists)
{
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    // A damaged value plays at normal speed rather than not at all.
    m_defaultRate = m_rate = validRate(settings.value(kRateKey, 1.0), 1.0);
    for (PlayListBase *list : m_lists)
        list->engine()->setRate(float(m_rate));
}

void PlaybackSpeed::followBooks(NowPlaying *nowPlaying)
{
    // The lambda asks nowPlaying for its current book on each track change; the direct call then
    // applies the book already playing.
    connect(nowPlaying, &NowPlaying::trackChanged, this, [this, nowPlaying] { useBook(nowPlaying->bookId()); });
    useBook(nowPlaying->bookId());
}

void PlaybackSpeed::useBook(const QString &bookId)
{
    // Another chapter of the same book keeps the values without reading the settings again. The
    // first call with an empty id returns here because m_book starts empty.
    if (bookId == m_book)
        return;
    m_book = bookId;
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    // Without a book the boost is always 100, because a boost is only ever stored per book.
    if (bookId.isEmpty()) {
        applyRate(m_defaultRate);
        applyBoost(100);
        return;
    }
    applyRate(validRate(settings.value(bookKey(bookId, "rate")), m_defaultRate));
    bool ok = false;
    // A missing boost reads as 100 and a non-number gives ok false, hence 100. A stored 180 is
    // clamped to 150.
    const int boost = settings.value(bookKey(bookId, "boost"), 100).toInt(&ok);
    applyBoost(ok ? qBound(100, boost, 150) : 100);
}

void PlaybackSpeed::setRate(double rate)
{
    // Only NaN compares unequal to itself; it is turned away before it could be clamped and
    // written.
    if (!(rate == rate)) // NaN
        return;
    // For example, 3.0 becomes 2.0 and 0.5 becomes 0.75.
    rate = qBound(minimum, rate, maximum);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // A speed chosen without a book becomes the default for every book without its own; with a
    // book, only that book's key changes and m_defaultRate is untouched.
    if (m_book.isEmpty()) {
        m_defaultRate = rate;
        settings.setValue(kRateKey, rate);
    } else {
        settings.setValue(bookKey(m_book, "rate"), rate);
    }
    applyRate(rate);
}

void PlaybackSpeed::applyRate(double rate)
{
    if (sameRate(rate, m_rate))
        return;
    m_rate = rate;
    for (PlayListBase *list : m_lists)
        list->engine()->setRate(float(rate));
    emit rateChanged(rate);
}

void PlaybackSpeed::setBoost(int percent)
{
    percent = qBound(100, percent, 150);
    // Without a book the boost is applied but not written, so it is lost on the next book change
    // or restart.
    if (!m_book.isEmpty())
        QSettings(settingsPath(), QSettings::IniFormat).setValue(bookKey(m_book, "boost"), percent);
    applyBoost(percent);
}

void PlaybackSpeed::applyBoost(int percent)
{
    if (percent == m_boost)
        return;
    m_boost = percent;
    for (PlayListBase *list : m_lists)
        list->setVolumeBoost(percent);
    emit boostChanged(percent);
}

QMenu *PlaybackSpeed::createBoostMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("音量增强"), parent);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int percent : {100, 125, 150}) {
        QAction *action = menu->addAction(QString::number(percent) + QStringLiteral("%"));
        action->setCheckable(true);
        action->setChecked(percent == m_boost);
        action->setData(percent);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, percent] { setBoost(percent); });
    }
    // The menu is the context object, so this connection ends when the menu is deleted. It
    // re-checks the matching entry when useBook changes the boost, not only on a click.
    connect(this, &PlaybackSpeed::boostChanged, menu, [group](int percent) {
        for (QAction *action : group->actions())
            action->setChecked(action->data().toInt() == percent);
    });
    return menu;
}

QMenu *PlaybackSpeed::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("播放速度"), parent);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (double choice : choices()) {
        QString text = QString::number(choice);
        // QString::number(1.0) gives "1", so ".0" is added to get "1.0"; 1.25 stays "1.25".
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        QAction *action = menu->addAction(text + QStringLiteral("倍"));
        action->setCheckable(true);
        action->setChecked(sameRate(choice, m_rate));
        action->setData(choice);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { setRate(choice); });
    }
    // This keeps the checked entry right when the rate changes through useBook or setRate from
    // elsewhere; a rate matching no choice leaves no entry checked.
    connect(this, &PlaybackSpeed::rateChanged, menu, [group](double rate) {
        for (QAction *action : group->actions())
            action->setChecked(sameRate(action->data().toDouble(), rate));
    });
    return menu;
}
