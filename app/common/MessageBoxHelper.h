#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

// Every message box of the player and the updater goes through this helper.
//
// Normally it shows a real modal QMessageBox. Two ways make it answer at once instead:
//  - tests call presetAnswers()/setDefaultAnswer(): nothing is shown, each box is recorded
//    and takes the next preset answer (or the default one);
//  - the environment variable AURELO_MESSAGEBOX_ANSWER (yes, no or ok) makes every box write
//    one line with its title, text and answer to standard error, for unattended runs.
// An answer that is not among the box's buttons falls back to the box's safe choice (No,
// else Cancel); only a box offering neither takes its OK. The record of answered boxes
// keeps the latest thousand.
class MessageBoxHelper
{
public:
    enum class Kind { Information, Warning, Critical, Question };

    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
        QMessageBox::StandardButton answer;
    };

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
    static QMessageBox::StandardButton
    question(QWidget *parent, const QString &title, const QString &text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);

    // Test control. Answers are used in order; once they run out the default answer is used.
    static void presetAnswers(const QList<QMessageBox::StandardButton> &answers);
    static void setDefaultAnswer(QMessageBox::StandardButton answer);
    static QList<Shown> shown();
    static void reset(); // back to real dialogs, forgets recorded boxes

private:
    static QMessageBox::StandardButton ask(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons);
};
