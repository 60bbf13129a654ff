/*
 * Routes every box through ask(), which uses one static State. Presets switch it to automatic
 * mode, where nothing is shown and boxes are only recorded. Otherwise AURELO_MESSAGEBOX_ANSWER,
 * read on every call, answers the box and logs it to standard error. Only when neither applies is
 * a modal QMessageBox run. reset() replaces the State with a fresh one.
 */
#include "MessageBoxHelper.h"

#include <QByteArray>
#include <cstdio>

namespace {

struct State
{
    bool automatic = false;
    QList<QMessageBox::StandardButton> queue;
    QMessageBox::StandardButton defaultAnswer = QMessageBox::NoButton;
    QList<MessageBoxHelper::Shown> shown;
};

State &state()
{
    static State s;
    return s;
}

QMessageBox::StandardButton answerFromEnvironment()
{
    // The value is trimmed and lowercased, so " Yes " counts; any other value, or none, yields
    // NoButton, which leaves real dialogs in place.
    const QByteArray value = qgetenv("AURELO_MESSAGEBOX_ANSWER").trimmed().toLower();
    if (value == "yes")
        return QMessageBox::Yes;
    if (value == "no")
        return QMessageBox::No;
    if (value == "ok")
        return QMessageBox::Ok;
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    // Walks the single-bit flags upward from FirstButton, so the lowest-valued button offered
    // wins.
    for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            return QMessageBox::StandardButton(bit);
    }
    return QMessageBox::NoButton;
}

// The wanted answer when the box has it. Otherwise the box's safe choice: No, then
// Cancel, and only a box without either (a notice with OK alone) takes its one button. An
// answer meant for one box must never confirm another (a purchase, a top-up).
QMessageBox::StandardButton fit(QMessageBox::StandardButton wanted, QMessageBox::StandardButtons buttons)
{
    // For example, wanted Yes on an OK-only notice: Yes is absent and no safe button is present,
    // so Ok is returned; on a Yes|No box with wanted Ok, No is returned.
    if (wanted != QMessageBox::NoButton && buttons.testFlag(wanted))
        return wanted;
    for (QMessageBox::StandardButton safe : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Abort,
                                             QMessageBox::Close, QMessageBox::NoToAll, QMessageBox::Ignore}) {
        if (buttons.testFlag(safe))
            return safe;
    }
    if (buttons.testFlag(QMessageBox::Ok))
        return QMessageBox::Ok;
    // Reached only for boxes with none of the buttons above, such as Yes alone, or no buttons at
    // all, where firstButton gives NoButton.
    return firstButton(buttons);
}

// Unattended runs may answer boxes for hours; only the latest ones are kept.
constexpr int kShownKept = 1000;

const char *answerName(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Yes: return "yes";
    case QMessageBox::No: return "no";
    case QMessageBox::Ok: return "ok";
    case QMessageBox::Cancel: return "cancel";
    default: return "other";
    }
}

} // namespace

QMessageBox::StandardButton MessageBoxHelper::ask(Kind kind, QWidget *parent, const QString &title,
                                                  const QString &text, QMessageBox::StandardButtons buttons)
{
    State &s = state();
    const QMessageBox::StandardButton fromEnv = answerFromEnvironment();
    if (s.automatic || fromEnv != QMessageBox::NoButton) {
        QMessageBox::StandardButton wanted = fromEnv;
        // Automatic mode outranks the environment: once presets are set, the variable is ignored,
        // and an exhausted queue falls back to defaultAnswer, which is NoButton unless set and
        // which fit then turns into the safe choice.
        if (s.automatic)
            wanted = s.queue.isEmpty() ? s.defaultAnswer : s.queue.takeFirst();
        const QMessageBox::StandardButton answer = fit(wanted, buttons);
        s.shown.append({kind, title, text, answer});
        // Drops the oldest entries, so at 1001 records the first one goes.
        if (s.shown.size() > kShownKept)
            s.shown.remove(0, s.shown.size() - kShownKept);
        // Test runs stay silent; only environment-driven answers are logged, as one flushed line
        // per box.
        if (!s.automatic) {
            const QByteArray line = "messagebox: [" + title.toUtf8() + "] " + text.toUtf8() + " -> " +
                                    answerName(answer) + "\n";
            std::fputs(line.constData(), stderr);
            std::fflush(stderr);
        }
        return answer;
    }

    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Information: icon = QMessageBox::Information; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Critical: icon = QMessageBox::Critical; break;
    case Kind::Question: icon = QMessageBox::Question; break;
    }
    // Texts carry the service's words (a refusal's reason, a present's name): plain text.
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // With standard buttons, exec() returns the chosen StandardButton value, so the cast is
    // direct.
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton MessageBoxHelper::information(QWidget *parent, const QString &title,
                                                          const QString &text, QMessageBox::StandardButtons buttons)
{
    return ask(Kind::Information, parent, title, text, buttons);
}

QMessageBox::StandardButton MessageBoxHelper::warning(QWidget *parent, const QString &title, const QString &text)
{
    return ask(Kind::Warning, parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBoxHelper::critical(QWidget *parent, const QString &title, const QString &text)
{
    return ask(Kind::Critical, parent, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBoxHelper::question(QWidget *parent, const QString &title, const QString &text,
                                                       QMessageBox::StandardButtons buttons)
{
    return ask(Kind::Question, parent, title, text, buttons);
}

void MessageBoxHelper::presetAnswers(const QList<QMessageBox::StandardButton> &answers)
{
    // Presets replace any queued answers rather than appending to them, and leave the default
    // answer and the record unchanged.
    state().automatic = true;
    state().queue = answers;
}

void MessageBoxHelper::setDefaultAnswer(QMessageBox::StandardButton answer)
{
    state().automatic = true;
    state().defaultAnswer = answer;
}

QList<MessageBoxHelper::Shown> MessageBoxHelper::shown()
{
    return state().shown;
}

void MessageBoxHelper::reset()
{
    // Also clears automatic mode, so later boxes are real dialogs unless the environment variable
    // is set.
    state() = State{};
}
