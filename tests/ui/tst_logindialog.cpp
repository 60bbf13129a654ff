/*
 * Tests LoginDialog through its child widgets, found by object name. It checks the form's look,
 * and that OK emits signalSiteLogin once with the user and password trimmed, then accepts. It
 * checks that Cancel emits nothing and keeps the typed texts, and that the registration button
 * opens the account site. The registration test routes http links to a UrlCatcher through
 * QDesktopServices, and removes that route again before its checks.
 */
#include "Globals.h"
#include "LoginDialog.h"
#include "UrlCatcher.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestLoginDialog : public QObject
{
    Q_OBJECT

    static QLineEdit *edit(LoginDialog &dialog, const char *name)
    {
        // Returns null when no QLineEdit carries that object name.
        return dialog.findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    static QPushButton *button(LoginDialog &dialog, QDialogButtonBox::StandardButton which)
    {
        // Finds the dialog's QDialogButtonBox by the object name buttonBox, then the button of the
        // given standard role.
        return dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which);
    }

private slots:
    void form();
    void okSendsTrimmed_data();
    void okSendsTrimmed();
    void cancelSendsNothingAndTextsStay();
    void registrationOpensAccountSite();
};

void TestLoginDialog::form()
{
    LoginDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("请登陆"));
    // The dialog opens at this exact size.
    QCOMPARE(dialog.size(), QSize(291, 94));
    QCOMPARE(edit(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    QVERIFY(edit(dialog, "usernameEdit"));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("regBtn"))->text(), QStringLiteral("立即注册"));
}

void TestLoginDialog::okSendsTrimmed_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sentUser");
    QTest::addColumn<QString>("sentPassword");
    // Each row gives the typed user, the typed password, then what the signal must carry. Trimming
    // removes only leading and trailing whitespace, so " pass word " keeps its inner space and an
    // all-blank password becomes empty.
    QTest::newRow("plain") << "demo" << "demo123" << "demo" << "demo123";
    QTest::newRow("padded") << "  demo \t" << " pass word " << "demo" << "pass word";
    QTest::newRow("blank password") << QStringLiteral("张三") << "    " << QStringLiteral("张三") << "";
    QTest::newRow("both empty") << "" << "" << "" << "";
}

void TestLoginDialog::okSendsTrimmed()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, sentUser);
    QFETCH(QString, sentPassword);
    LoginDialog dialog;
    QSignalSpy sent(&dialog, &LoginDialog::signalSiteLogin);
    // Shown first, so that the isVisible check after the click proves the click closed it.
    dialog.show();
    edit(dialog, "usernameEdit")->setText(user);
    edit(dialog, "passwordEdit")->setText(password);
    QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    // Exactly one emission per click, even when both fields are empty.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0][0].toString(), sentUser);
    QCOMPARE(sent[0][1].toString(), sentPassword);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void TestLoginDialog::cancelSendsNothingAndTextsStay()
{
    LoginDialog dialog;
    QSignalSpy sent(&dialog, &LoginDialog::signalSiteLogin);
    dialog.show();
    edit(dialog, "usernameEdit")->setText(QStringLiteral("demo"));
    edit(dialog, "passwordEdit")->setText(QStringLiteral("secret"));
    QTest::mouseClick(button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    QVERIFY(sent.isEmpty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Showing it again reuses the same line edits, so the texts typed before Cancel are still
    // there, and OK then sends once.
    dialog.show();
    QCOMPARE(edit(dialog, "usernameEdit")->text(), QStringLiteral("demo"));
    QCOMPARE(edit(dialog, "passwordEdit")->text(), QStringLiteral("secret"));
    QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(sent.size(), 1);
}

void TestLoginDialog::registrationOpensAccountSite()
{
    UrlCatcher browser;
    // Sends openUrl calls for http links to the open slot of browser instead of the system.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    LoginDialog dialog;
    QSignalSpy sent(&dialog, &LoginDialog::signalSiteLogin);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("regBtn")), Qt::LeftButton);
    // Unset before the comparisons, so a failing check cannot leave the handler pointing at this
    // stack object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Exactly one URL was opened: the account base with /Login/reg appended.
    QCOMPARE(browser.opened, (QList<QUrl>{QUrl(g_accountBase + QStringLiteral("/Login/reg"))}));
    QVERIFY(sent.isEmpty());
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
