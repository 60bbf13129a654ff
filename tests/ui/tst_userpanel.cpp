/*
 * Runs the login and account panel tests against a local service: main() first starts that service
 * and relaunches this program with the service addresses in its environment, and only the
 * relaunched run executes the tests. One MainWindow lives for the whole run, so the slots depend
 * on their order: wrongPassword leaves the session signed out, signInAsDemo signs in, and the
 * later slots read the panel, favourites and book page that sign-in filled. MessageBoxHelper
 * records every box, and the tests compare its texts.
 */
#include "AureloService.h"
#include "CataloguePayloads.h"
#include "DownImageHttp.h"
#include "Globals.h"
#include "ListFavorite.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "MainWindowForm.h"
#include "MessageBoxHelper.h"
#include "PersonalService.h"
#include "ServerHarness.h"
#include "SongDetailsForm.h"
#include "SongDetailsWidget.h"
#include "TestAudio.h"
#include "UserPanel.h"
#include "FavouriteAlbums.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

// Set in the child's environment; its presence tells main() to run the tests instead of starting
// the service.
const char *const kChildMarker = "AURELO_USERPANEL_AGAINST_SERVER";

QStringList texts()
{
    QStringList list;
    for (const auto &s : MessageBoxHelper::shown())
        list << s.text;
    return list;
}

// The logo at the 130 by 150 size the covers are compared against; a cover that still equals it
// has not been fetched.
QImage placeholderImage()
{
    return QPixmap(QStringLiteral(":/main/image/logo_96x.png")).scaled(130, 150, Qt::IgnoreAspectRatio).toImage();
}

} // namespace

// The login route and the account panel against the local stand-in service, signed in as
// the demo account (two bought books, three marked ones).
class TestUserPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    // The panel the window shows for TabUser, checked in initTestCase.
    UserPanel *panel = nullptr;

    // Finds a label by object name; a wrong name gives null.
    QLabel *label(const char *name) const { return panel->findChild<QLabel *>(QString::fromLatin1(name)); }
    LoginDialog *dialog() const { return window->findChild<LoginDialog *>(); }

    // Saves a picture of a widget when AURELO_GRAB_DIR names a folder.
    static void grab(QWidget *widget, const char *name)
    {
        const QString dir = qEnvironmentVariable("AURELO_GRAB_DIR");
        if (!dir.isEmpty())
            widget->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wrongPassword();
    void signInAsDemo();
    void balanceUpdateChangesOnlyBalance();
    void boughtBookOpensItsPage();
    void loginButtonWhileSignedIn();
    void bookPageAgainstService();
};

void TestUserPanel::initTestCase()
{
    MainWindow::setCreatesDesktopShortcut(false);
    TestAudio::useSilentEngine();
    DownImageHttp::setCacheRoot(QDir::currentPath() + QStringLiteral("/SongImage"));
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
    // Built once for the whole run; the login dialog exists from the start but stays hidden.
    window = std::make_unique<MainWindow>();
    panel = UserPanel::instance();
    QCOMPARE(window->panelFor(TabUser), panel);
    QVERIFY(dialog());
    QVERIFY(!dialog()->isVisible());
}

void TestUserPanel::cleanupTestCase()
{
    window.reset();
    MessageBoxHelper::reset();
}

void TestUserPanel::wrongPassword()
{
    // Fails at the service; the button, name label and service state stay signed out.
    window->login(QStringLiteral("demo"), QStringLiteral("wrong"));
    QTRY_COMPARE(texts(), QStringList{QStringLiteral("登陆失败!")});
    QCOMPARE(window->form()->loginBtn->text(), QStringLiteral("登陆"));
    QVERIFY(label("userNameAndEmailLabel")->text().isEmpty());
    QVERIFY(!PersonalService::instance()->loggedIn());
}

void TestUserPanel::signInAsDemo()
{
    // Drops the failure box left by wrongPassword.
    MessageBoxHelper::reset();
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
    window->on_loginBtn_clicked();
    QVERIFY(dialog()->isVisible());
    // The spaces around the name are expected to be trimmed, since the sign-in succeeds.
    dialog()->findChild<QLineEdit *>(QStringLiteral("usernameEdit"))->setText(QStringLiteral(" demo "));
    dialog()->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("demo123"));
    dialog()->accept();

    QTRY_COMPARE(texts(), QStringList{QStringLiteral("登陆成功!")});
    QCOMPARE(window->form()->loginBtn->text(), QStringLiteral("已登陆"));
    QCOMPARE(label("userNameAndEmailLabel")->text(), QStringLiteral("demo(demo@aurelo.local)"));
    QCOMPARE(label("jifenLabel")->text(), QStringLiteral("500"));
    QCOMPARE(label("gradeLabel")->text(), QStringLiteral("3"));
    // Asks the service directly for the account's creation time, so the label is compared against
    // the same value.
    const QJsonObject user =
        apiCall(QUrl(g_siteBase).port(), "doLogin&username=demo&password=demo123").value("user").toObject();
    QCOMPARE(label("regTimeLabel")->text(), formatShortDateTime(readLongNumber(jsonText(user.value("createtime")))));
    QCOMPARE(label("lastLoginTimeLabel")->text().isEmpty(), false);
    // The head icon is expected at 150 by 150 once loaded.
    QTRY_VERIFY(label("headIconLabel")->pixmap().toImage().size() == QSize(150, 150));

    // Bought books, each with its cover once fetched.
    QTRY_COMPARE(panel->purchases().size(), 2);
    QStringList ids;
    for (const auto &item : panel->purchases())
        ids << item.id;
    QCOMPARE(ids, (QStringList{QStringLiteral("7"), QStringLiteral("2")})); // the service's order
    const QModelIndex first = panel->view()->model()->index(0, 0);
    // Each row reads title, a dash and score.
    QCOMPARE(first.data().toString(), panel->purchases()[0].title + QLatin1Char('-') + panel->purchases()[0].score);
    const QImage placeholder = placeholderImage();
    for (int row = 0; row < 2; ++row) {
        // A cover that still equals placeholderImage() has not arrived; each fetched one is also
        // found in the image cache.
        QTRY_VERIFY_WITH_TIMEOUT(panel->covers().value(row).toImage() != placeholder, 10000);
        QVERIFY(QFileInfo::exists(DownImageHttp::cacheFile(normaliseCoverPath(panel->purchases()[row].image))));
    }

    // The marked books reach the favourites list, asked for one by one.
    QTRY_COMPARE_WITH_TIMEOUT(ListFavorite::instance()->bookList().size(), 3, 10000);
    // After the three marked books, next() stands at 3 and the worker is expected to stop.
    QCOMPARE(panel->favouriteAlbums()->next(), 3);
    QTRY_VERIFY(!panel->favouriteAlbums()->isRunning());

    window->changeToTab(TabUser);
    QTest::qWait(300);
    grab(window.get(), "main_window_user_tab");
    grab(panel, "user_panel");
}

void TestUserPanel::balanceUpdateChangesOnlyBalance()
{
    const char *const others[] = {"userNameAndEmailLabel", "regTimeLabel", "lastLoginTimeLabel", "gradeLabel"};
    QStringList before;
    for (const char *name : others)
        before << label(name)->text();
    // Emitted directly, without a service call; only the balance label may change.
    emit PersonalService::instance()->signalUpdateDerUvo(120);
    QCOMPARE(label("jifenLabel")->text(), QStringLiteral("120"));
    QStringList after;
    for (const char *name : others)
        after << label(name)->text();
    QCOMPARE(after, before);
}

void TestUserPanel::boughtBookOpensItsPage()
{
    QSignalSpy opened(panel, &UserPanel::signalJumpToDetailPage);
    QListView *view = panel->view();
    // A fixed size makes the item positions predictable.
    view->resize(681, 391);
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    // A click near the bottom-right corner, outside any item at this size, must not add a signal.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->viewport()->width() - 5,
                                                                   view->viewport()->height() - 5));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].toString(), QStringLiteral("2"));
    // Opening a bought book switches the window to TabOnline.
    QCOMPARE(window->currentPanel(), TabOnline);
}

void TestUserPanel::loginButtonWhileSignedIn()
{
    dialog()->hide();
    MessageBoxHelper::reset();
    // Declining shows the question and then a note with the current account.
    MessageBoxHelper::presetAnswers({QMessageBox::No});
    window->on_loginBtn_clicked();
    QCOMPARE(texts(), (QStringList{QStringLiteral("您已登陆账号demo, 是否切换登陆账号？"), QStringLiteral("您已登陆账号demo")}));
    QVERIFY(!dialog()->isVisible());

    MessageBoxHelper::presetAnswers({QMessageBox::Yes});
    window->on_loginBtn_clicked();
    QVERIFY(dialog()->isVisible());
    // The dialog opens over the main window.
    QCOMPARE(dialog()->parentWidget(), window.get());
    grab(dialog(), "login_dialog");
    dialog()->reject();
    MessageBoxHelper::reset();
    MessageBoxHelper::setDefaultAnswer(QMessageBox::Ok);
}

// A book page filled from the service: facts, chapters, comments and presents.
void TestUserPanel::bookPageAgainstService()
{
    // The catalogue call for book 7 runs on its own; its answer is parsed with readAlbum.
    auto *client = new AureloService;
    QSignalSpy answered(client, &AureloService::ended_GetAlbum);
    QVERIFY(client->start_GetAlbum(QStringLiteral("7")));
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    BookEntity book;
    QVERIFY(readAlbum(answered[0][0].toString(), &book));

    // Uses the page the application shows, filled from the parsed book.
    SongDetailsWidget *page = SongDetailsWidget::instance();
    page->showBook(book);
    const SongDetailsForm *ui = page->form();
    QCOMPARE(ui->songTitle->text(), book.title);
    QVERIFY(!page->chapterLinks().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(ui->_commentTable->rowCount() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->preLabels[0]->pixmap().isNull(), 10000);
    // The cover must differ from the logo scaled to 131 by 151.
    QTRY_VERIFY_WITH_TIMEOUT(ui->image_Show->pixmap().toImage() != QPixmap(QStringLiteral(":/main/image/logo_96x.png"))
                                                                         .scaled(131, 151)
                                                                         .toImage(),
                             10000);
    // A tick and the comment tab give the saved pictures more to show.
    page->chapterLinks().at(0).cell->setCheckState(Qt::Checked);
    page->show();
    QTest::qWait(300);
    grab(page, "details_chapters");
    page->on_goCommentBtn_clicked();
    QTest::qWait(100);
    grab(page, "details_comments");
    page->hide();
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kChildMarker)) {
        // The hosts are read once, before main(), so the suite runs in a child process
        // that is pointed at a stand-in service started here.
        QCoreApplication app(argc, argv);
        // Starts the service; failure ends the run with its error text.
        ServerProcess server;
        if (!server.start()) {
            qCritical("%s", qPrintable(server.errorText()));
            return 1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
        env.insert(QStringLiteral("AURELO_SITE_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_ACCOUNT_BASE"), server.siteBase());
        env.insert(QStringLiteral("AURELO_CATALOGUE_URL"), server.soapEndpoint());
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Reruns this program with the same arguments, its output passed through.
        child.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        // Waits up to four minutes; a child that never starts or runs longer counts as a failure.
        if (!child.waitForStarted() || !child.waitForFinished(240000))
            return 1;
        server.stop();
        // A crash counts as a failure; otherwise the child's exit code is the run's result.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
    }
    // Only the child reaches here.
    QApplication app(argc, argv);
    TestUserPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userpanel.moc"
