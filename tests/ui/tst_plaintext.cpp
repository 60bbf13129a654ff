/*
 * Feeds OnlinePanel, SongDetailsWidget and UserPanel answers whose every field holds one markup
 * string, and checks that each field reaches its widget as exactly that text. The markup embeds a
 * picture planted in a temporary directory. OpenWatch watches that file, and the final check is
 * that nothing read it, so no widget rendered the markup as rich text. Every request the panels
 * make by themselves goes to a local HttpFixture that answers with status 500, so only the answers
 * passed in directly reach the widgets.
 */
#include "AureloService.h"
#include "CListModel.h"
#include "DownImageHttp.h"
#include "HttpFixture.h"
#include "MyTableWidget.h"
#include "OnlinePanel.h"
#include "OpenWatch.h"
#include "PersonalService.h"
#include "SongDetailsForm.h"
#include "SongDetailsWidget.h"
#include "UserPanel.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The service's words are shown as given: the real panels fed answers full of markup show
// every character of it, draw no picture it names and follow none of its links.
class TestPlainText : public QObject
{
    Q_OBJECT

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/plaintextXXXXXX")}; // no "-": class names split there
    QString planted; // a picture on this machine that the answers point at
    QString markup;  // the text every field of every answer carries
    // Local HTTP server; both service endpoints are pointed at it in initTestCase.
    HttpFixture service;

    // Escapes the markup for embedding in the XML answers, so the panels' parsers hand back the
    // original text.
    static QString xml(const QString &text) { return text.toHtmlEscaped(); }

    // Builds one <r> record with one child element per field name, giving id the value 7 and every
    // other field the escaped markup. For example, {"id", "title"} yields
    // <r><id>7</id><title>escaped markup</title></r>.
    QString record(const QStringList &fields) const
    {
        QString out = QStringLiteral("<r>");
        for (const QString &f : fields)
            out += QStringLiteral("<%1>%2</%1>").arg(f, xml(f == QLatin1String("id") ? QStringLiteral("7") : markup));
        return out + QStringLiteral("</r>");
    }

    static QString json(const QJsonObject &object)
    {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Every label that shows the markup shows it as plain text, character for character;
    // everything drawn once.
    void checkLabels(QWidget *root, int atLeast)
    {
        // Shows the top-level window at least 720 x 720 and waits for it to be exposed, so that
        // grabbing paints every child.
        QWidget *window = root->window();
        window->resize(window->size().expandedTo(QSize(720, 720)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        root->grab();
        int seen = 0;
        for (QLabel *label : root->findChildren<QLabel *>()) {
            // Only labels whose text contains <img are counted; the markup begins with it.
            if (!label->text().contains(QLatin1String("<img")))
                continue;
            ++seen;
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
            // Compares the first 80 characters, because some labels cut the text after 80
            // characters.
            QVERIFY2(label->text().startsWith(markup.left(80)), qPrintable(label->objectName() + QStringLiteral(": ") + label->text()));
            label->grab();
        }
        // Fails unless at least atLeast matching labels were found.
        QVERIFY2(seen >= atLeast, qPrintable(QString::number(seen)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The temporary path ends up inside the markup, and so inside the className values fed to
        // the panel.
        QVERIFY(!dir.path().contains(QLatin1Char('-')));
        planted = dir.filePath(QStringLiteral("planted.png"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(planted));
        // The markup names the planted file by a file URL and also carries a link, bold text and
        // an escaped entity, so any rich-text rendering would differ from the plain text.
        markup = QStringLiteral("<img src=\"%1\"><a href=\"http://evil.example/\">链接</a><b>粗</b>&lt;书")
                     .arg(QUrl::fromLocalFile(planted).toString());
        // A cached present picture at /p/1.png under the cache root, so OnDownImageOk finds a file
        // for the present button.
        QDir().mkpath(dir.filePath(QStringLiteral("SongImage/p")));
        QVERIFY(picture.save(dir.filePath(QStringLiteral("SongImage/p/1.png"))));
        DownImageHttp::setCacheRoot(dir.filePath(QStringLiteral("SongImage")));
        // Every request the panels make on their own is answered with a refusal.
        service.fallback([](const HttpFixture::Request &) {
            HttpFixture::Reply reply;
            reply.status = 500;
            return reply;
        });
        // Both services point at the refusing fixture.
        AureloService::setDefaultEndpoint(service.baseUrl() + QStringLiteral("/soap"));
        PersonalService::instance()->setApiBase(service.baseUrl() + QStringLiteral("/index.php?s=Home/Json/"));
    }

    void panelsShowMarkupAsGiven()
    {
        // Created before any widget, so every read of the planted file from here on is recorded.
        OpenWatch watch(planted);
        QVERIFY(watch.isValid());
        OnlinePanel panel;

        // Category column, rankings, narrators.
        panel.onGetCatEnd(QStringLiteral("<d><r><className>%1-x%1</className><classIndex>1</classIndex>"
                                         "<classCount>3</classCount></r></d>")
                              .arg(xml(markup)),
                          false, QString());
        // The className is the markup, then -x, then the markup again; the radio check below
        // expects one space followed by only the part before the dash.
        QVERIFY(!panel.categories().isEmpty());
        bool radioSeen = false;
        for (QRadioButton *radio : panel.findChildren<QRadioButton *>())
            radioSeen = radioSeen || radio->text() == QLatin1Char(' ') + markup;
        QVERIFY(radioSeen);
        // One ranking record with id, title, score and image.
        panel.OnGetRankingList(QStringLiteral("<d>%1</d>").arg(record({"id", "title", "score", "image"})), false,
                               QString());
        QJsonObject cast{{"username", markup}, {"book", QJsonArray{QJsonObject{{"id", "7"}}}}};
        panel.slot_getHotCastFinished(json({{"status", "true"}, {"list", QJsonArray{cast}}}), true);
        panel.slot_showHotCast();
        // Row 1 holds the first record: the title in column 2, the score in column 3 and the
        // narrator in column 6.
        QCOMPARE(panel.rankingTable()->item(1, 2)->text(), markup);
        QCOMPARE(panel.rankingTable()->item(1, 3)->text(), markup);
        QCOMPARE(panel.rankingTable()->item(1, 6)->text(), markup);

        // A search result in the cover grid.
        QJsonObject hit{{"id", "7"}, {"title", markup}, {"score", markup}, {"thumb", ""}};
        panel.slotSearchFinished(json({{"status", "true"}, {"list", QJsonArray{hit}}}), true);
        // The grid's display text joins the title and the score with a dash.
        QCOMPARE(panel.bookListModel()->index(0, 0).data().toString(), markup + QLatin1Char('-') + markup);

        // The book page: facts, chapters, comments, presents.
        panel.OnGetAlum(QStringLiteral("<d>%1</d>")
                            .arg(record({"id", "click", "title", "commentCount", "author", "studio", "score", "intro",
                                         "classname"})
                                     .replace(QLatin1String("</r>"),
                                              QStringLiteral("<path>%1,./a.mp3</path></r>").arg(xml(markup)))),
                        false, QString());
        // OnGetAlum above filled the details page singleton.
        SongDetailsWidget *page = SongDetailsWidget::instance();
        QCOMPARE(page->currentBook().title, markup);
        SongDetailsForm *form = page->form();
        for (QLabel *label : {form->songTitle, form->click_Count, form->className, form->audior, form->editor})
            QCOMPARE(label->text(), markup);
        // The intro is cut to its first 80 characters plus an ellipsis.
        QCOMPARE(form->song_SimpleInfo->text(), markup.left(80) + QStringLiteral("..."));
        // The single path entry gives one chapter row, showing the text before the comma.
        QCOMPARE(form->tableWidget->item(0, 0)->text(), markup);
        QJsonObject comment{{"createtime", "0"}, {"username", markup}, {"content", markup}};
        page->slotGetCommentFinished(json({{"status", "true"}, {"comment", QJsonArray{comment}}}), true);
        QCOMPARE(form->_commentTable->item(0, 1)->text(), markup);
        QCOMPARE(form->_commentTable->item(0, 2)->text(), markup);
        QJsonObject present{{"id", "1"}, {"name", markup}, {"price", "5"}, {"thumb", "/p/1.png"}};
        page->slotGetPressentListFinished(json({{"status", "true"}, {"list", QJsonArray{present}}}), true);
        // Reports the present's picture as downloaded, using the file placed in initTestCase.
        page->OnDownImageOk(QStringLiteral("/p/1.png"));
        QCOMPARE(form->preBtns[0]->text(), markup);

        panel.grab();
        page->grab();
        // At least five labels on the book page carry the markup.
        checkLabels(page, 5);
        checkLabels(&panel, 1); // the category heading

        // The account panel.
        UserPanel user;
        QJsonObject who{{"id", "1"},           {"username", markup}, {"jifen", markup}, {"email", markup},
                        {"createtime", "0"}, {"last_login", "0"},  {"dengji", markup}};
        user.showLogin(json({{"status", "true"}, {"user", who}}));
        // At least three account labels carry the markup.
        checkLabels(&user, 3);
        QCOMPARE(user.findChild<QLabel *>(QStringLiteral("gradeLabel"))->text(), markup);
        // The name and email are shown together as name(email).
        QCOMPARE(user.findChild<QLabel *>(QStringLiteral("userNameAndEmailLabel"))->text(),
                 markup + QLatin1Char('(') + markup + QLatin1Char(')'));

        // Last check, after everything above was drawn: the watched picture was never opened.
        QVERIFY2(!watch.touched(), "a picture named by the service was read");
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
