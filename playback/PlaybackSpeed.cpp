#include "PlaybackSpeed.h"

#include "AppPaths.h"
#include "PlayListBase.h"
#include "VLCPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QSettings>

namespace {

const QString kRateKey = QStringLiteral("playback/rate");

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
    bool ok = false;
    const double kept = settings.value(kRateKey, 1.0).toDouble(&ok);
    // A damaged value plays at normal speed rather than not at all.
    m_rate = ok && kept >= minimum && kept <= maximum ? kept : 1.0;
    for (PlayListBase *list : m_lists)
        list->engine()->setRate(float(m_rate));
}

void PlaybackSpeed::setRate(double rate)
{
    if (!(rate == rate)) // NaN
        return;
    rate = qBound(minimum, rate, maximum);
    if (sameRate(rate, m_rate))
        return;
    m_rate = rate;
    for (PlayListBase *list : m_lists)
        list->engine()->setRate(float(rate));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(kRateKey, rate);
    emit rateChanged(rate);
}

QMenu *PlaybackSpeed::createMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("播放速度"), parent);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (double choice : choices()) {
        QString text = QString::number(choice);
        if (!text.contains(QLatin1Char('.')))
            text += QStringLiteral(".0");
        QAction *action = menu->addAction(text + QStringLiteral("倍"));
        action->setCheckable(true);
        action->setChecked(sameRate(choice, m_rate));
        action->setData(choice);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { setRate(choice); });
    }
    connect(this, &PlaybackSpeed::rateChanged, menu, [group](double rate) {
        for (QAction *action : group->actions())
            action->setChecked(sameRate(action->data().toDouble(), rate));
    });
    return menu;
}
