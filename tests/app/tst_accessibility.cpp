/*
 * Drives one shown main window through its tabs and list pages and checks what assistive tools
 * see. initTestCase provides a skin picture and a silent audio engine, turns off the desktop
 * shortcut, then waits until the catalogue panel exists. Every test shares that window and calls
 * settle after each switch, which waits until no property animation is left. Two tests switch back
 * to the catalogue tab or the history list at the end, so later rows start from a known page.
 */
#include "BackgroundStart.h"
#include "MainWindow.h"
#include "MainWindowForm.h"
#include "MessageBoxHelper.h"
#include "TestAudio.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QSet>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

// Needed so PanelTab can serve as a QFETCH column type.
Q_DECLARE_METATYPE(PanelTab)

// The window as assistive tools read it: every control a listener can reach on each tab and
// list page has a name, and a tab switched by a screen reader (a toggle, no click) switches
// the panel.
class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    // Polls, with QTRY_VERIFY's default timeout, until no QPropertyAnimation is left among the
    // window's children.
    void settle() { QTRY_VERIFY(window->findChildren<QPropertyAnimation *>().isEmpty()); }

    // "<role> <object name>" of each control on screen without an accessible name.
    static void unnamed(QAccessibleInterface *node, QStringList *found)
    {
        // Only these roles count as controls; labels and other roles may stay unnamed.
        static const QList<QAccessible::Role> controls{
            QAccessible::PushButton, QAccessible::CheckBox,    QAccessible::RadioButton, QAccessible::ComboBox,
            QAccessible::Slider,     QAccessible::SpinBox,     QAccessible::EditableText, QAccessible::List,
            QAccessible::Tree,       QAccessible::Table,       QAccessible::PageTab,     QAccessible::ButtonMenu,
            QAccessible::Link,       QAccessible::ButtonDropDown};
        // An invisible node is skipped together with its whole subtree, so hidden panels are not
        // checked.
        if (!node || node->state().invisible)
            return;
        // A name of blanks only counts as missing; for example, a push button with no name and no
        // object name is reported as "43 /QPushButton".
        if (controls.contains(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
            const QObject *object = node->object();
            *found << QStringLiteral("%1 %2").arg(int(node->role())).arg(
                          object ? object->objectName() + QLatin1Char('/') + QString::fromLatin1(object->metaObject()->className())
                                 : QStringLiteral("?"));
        }
        for (int i = 0; i < node->childCount(); ++i)
            unnamed(node->child(i), found);
    }

private slots:
    void initTestCase()
    {
        MainWindow::setCreatesDesktopShortcut(false);
        TestAudio::useSilentEngine();
        // The skin picture is copied from the directory named by AURELO_TEST_BIN_DIR; if the file
        // is already there, the failed copy is ignored.
        QVERIFY(QDir().mkpath(QStringLiteral("skin")));
        QFile::copy(qEnvironmentVariable("AURELO_TEST_BIN_DIR") + QStringLiteral("/skin/2.png"),
                    QStringLiteral("skin/2.png"));
        MessageBoxHelper::reset();
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Tests start only once panelFor(TabOnline) returns a panel.
        QTRY_VERIFY(window->panelFor(TabOnline));
    }

    void cleanupTestCase() { window.reset(); }

    // Each row pairs a tab with a list page. The list index counts history 0, favourites 1, local
    // files 2, the order of the lists array below.
    void everyControlNamed_data()
    {
        QTest::addColumn<PanelTab>("tab");
        QTest::addColumn<int>("list");
        QTest::newRow("catalogue, history") << TabOnline << 0;
        QTest::newRow("downloads, favourites") << TabDownload << 1;
        QTest::newRow("user, local files") << TabUser << 2;
        QTest::newRow("forum, history") << TabForum << 0;
    }

    void everyControlNamed()
    {
        QFETCH(PanelTab, tab);
        QFETCH(int, list);
        MainWindowForm *ui = window->form();
        QPushButton *tabs[] = {ui->btn_tab_online, ui->btn_tab_download, ui->btn_tab_user, ui->btn_tab_forum};
        QPushButton *lists[] = {ui->historyBtn, ui->favoriteBtn, ui->localBtn};
        // Indexing the array by PanelTab relies on the tab values following the order online,
        // downloads, user, forum.
        tabs[tab]->click();
        lists[list]->click();
        settle();
        QCOMPARE(ui->panelStackedWidget->currentWidget(), window->panelFor(tab));
        QStringList found;
        // The walk starts at the window's own interface, so every visible control is covered.
        unnamed(QAccessible::queryAccessibleInterface(window.get()), &found);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }

    // Tab, pressed again and again, visits every control of the window that takes focus. A
    // bar of exclusive buttons (the tabs, the lists) is one stop, at its checked button, and
    // the arrow keys move along it, as in a tab bar.
    void tabOrderReachesEveryControl()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->form()->btn_tab_online->click();
        settle();
        QSet<QWidget *> expected;
        // An unchecked button of an exclusive bar is not expected, because the bar is one stop at
        // its checked button. A widget with a focus proxy is left out because focus lands on the
        // proxy.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            auto *button = qobject_cast<QAbstractButton *>(w);
            if (button && button->autoExclusive() && !button->isChecked())
                continue;
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                expected.insert(w);
        }
        QVERIFY(!expected.isEmpty());
        window->form()->btn_tab_online->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        // At most four presses per expected control, and it stops as soon as all are reached; 30
        // expected controls allow up to 120 presses.
        for (int i = 0; i < 4 * expected.size() && reached != expected; ++i) {
            if (QWidget *focused = QApplication::focusWidget())
                reached.insert(focused);
            // When nothing has focus, the key goes to the window itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
        }
        QStringList missed;
        for (QWidget *w : expected - reached)
            missed << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral(", "))));

        MainWindowForm *ui = window->form();
        ui->btn_tab_online->setFocus(Qt::TabFocusReason);
        QVERIFY(ui->btn_tab_online->hasFocus());
        // Right moves focus to the next tab button. Because the buttons are exclusive, that also
        // checks it, which must switch the panel.
        QTest::keyClick(ui->btn_tab_online, Qt::Key_Right);
        settle();
        QVERIFY(ui->btn_tab_download->hasFocus());
        QCOMPARE(ui->panelStackedWidget->currentWidget(), window->panelFor(TabDownload));
        // Returns to the catalogue tab for the tests that follow.
        ui->btn_tab_online->click();
        settle();
    }

    // A screen reader toggles a checkable button without clicking it.
    void tabsSwitchedByAssistiveTools_data()
    {
        QTest::addColumn<PanelTab>("tab");
        QTest::newRow("downloads") << TabDownload;
        QTest::newRow("user") << TabUser;
        QTest::newRow("catalogue") << TabOnline;
    }

    void tabsSwitchedByAssistiveTools()
    {
        QFETCH(PanelTab, tab);
        MainWindowForm *ui = window->form();
        QPushButton *tabs[] = {ui->btn_tab_online, ui->btn_tab_download, ui->btn_tab_user, ui->btn_tab_forum};
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(tabs[tab]);
        QVERIFY(button && button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // The toggle action changes the checked state without a click, so the panel switch must
        // follow from that state.
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
        QVERIFY(tabs[tab]->isChecked());
        QCOMPARE(ui->panelStackedWidget->currentWidget(), window->panelFor(tab));

        QAccessibleInterface *local = QAccessible::queryAccessibleInterface(ui->localBtn);
        // The list pages must also follow a toggle; the local files page has index 2.
        local->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(ui->listStackedWidget->currentIndex(), 2);
        // Returns to the history list for the rows that follow.
        ui->historyBtn->click();
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the accessibility tree need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
