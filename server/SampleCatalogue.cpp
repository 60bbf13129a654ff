/*
 * Builds the sample catalogue in two steps. content() writes the site files: spoken or silent
 * chapter clips, banners, the default head picture, the update archive and a start page.
 * database() then fills a fresh database in one transaction and draws covers, user head pictures
 * and present thumbnails as it goes. A fixed-seed Sequence picks authors, narrators, scores,
 * prices and counts, so the output repeats as long as the order and number of its calls stay the
 * same. Generator::run writes the database under a .part name and renames it only when complete,
 * and ensure() skips all work once that final file exists.
 */
#include "SampleCatalogue.h"

#include "Store.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Deterministic pseudo-random numbers, so that every generated catalogue is the same.
class Sequence
{
public:
    explicit Sequence(uint32_t seed) : m_state(seed) {}
    // One linear congruential step modulo 2^32, done by unsigned wrap-around. The low 8 bits are
    // dropped because in such a generator the lowest bits repeat with short periods, which leaves
    // 24 bits.
    uint32_t next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    // Inclusive at both ends: between(70, 98) spans 29 values, giving 70 plus next() mod 29; high
    // must not be below low.
    int between(int low, int high)
    {
        return low + static_cast<int>(next() % static_cast<uint32_t>(high - low + 1));
    }

private:
    uint32_t m_state;
};

// One catalogue class: group and name go into the classes table, and books is how many books are
// generated under it. Class ids follow this table's order from 1.
struct ClassSeed
{
    const char *group;
    const char *name;
    int books;
};

// Two classes hold more than 60 books, so that their lists span several pages; one is empty.
const ClassSeed kClasses[] = {
    {"有声小说", "玄幻奇幻", 66}, {"有声小说", "都市言情", 62},  {"有声小说", "历史军事", 8},
    {"有声小说", "悬疑推理", 6},  {"评书曲艺", "单田芳评书", 5}, {"评书曲艺", "相声小品", 4},
    {"评书曲艺", "京剧戏曲", 0},  {"少儿天地", "童话故事", 6},   {"少儿天地", "国学启蒙", 3},
    {"人文社科", "百家讲坛", 5},  {"人文社科", "商业财经", 3},
};

// A title is one head plus one tail. With 16 of each, the indexing in database() gives 256
// distinct pairs, more than the 168 books the class table asks for.
const char *const kTitleHeads[] = {"星辰", "剑影", "龙城", "长安", "青云", "沧海", "山河", "风雪",
                                   "明月", "烽火", "江湖", "天涯", "紫禁", "归途", "白夜", "锦绣"};
const char *const kTitleTails[] = {"传说", "纪元", "之路", "往事", "密码", "春秋", "行者", "谜案",
                                   "奇缘", "风云", "笔记", "少年", "故事", "之巅", "长歌", "物语"};
const char *const kAuthors[] = {"林夕",     "南派三叔", "天下霸唱", "唐家三少", "我吃西红柿", "猫腻",
                                "当年明月", "顾漫",     "辰东",     "耳根",     "月关",       "郑渊洁"};
const char *const kStudios[] = {"Aurelo有声工作室", "清风有声", "听月阁", "声海传媒"};
// The narrators; the first ones read most of the books and so top the narrator list.
const char *const kNarrators[] = {"周建龙", "王明军", "纪涵邦", "艾宝良", "单田芳", "小桃"};
// Parallel to kNarrators and summing to 16, so the first narrator is chosen with chance 5/16 and
// the last two with 1/16 each.
const int kNarratorWeights[] = {5, 4, 3, 2, 1, 1};

// Spoken into clip1.mp3 to clip4.mp3; chapters cycle through whichever clips were made.
const char *const kClipTexts[] = {
    "欢迎收听Aurelo听书，这是示例章节。",
    "从前有一座山，山上有一座庙，庙里有个老和尚在讲故事。",
    "夜色渐深，远处传来了悠扬的笛声。",
    "感谢您的收听，我们下一章再见。",
};

// A gift: its name, its price, and the colour of its thumbnail badge, on which the first two
// characters of the name are drawn.
struct PresentSeed
{
    const char *name;
    int price;
    QColor colour;
};
const PresentSeed kPresents[] = {{"鲜花", 1, QColor(230, 60, 90)},     {"掌声", 2, QColor(240, 170, 40)},
                                 {"咖啡", 5, QColor(140, 90, 50)},     {"蛋糕", 10, QColor(250, 140, 180)},
                                 {"金话筒", 50, QColor(220, 190, 40)}, {"跑车", 100, QColor(200, 30, 30)}};

// A sample account. balance goes through registration, while level is a string set afterwards by a
// separate UPDATE in database().
struct UserSeed
{
    const char *name;
    const char *password;
    const char *email;
    int balance;
    const char *level;
};
const UserSeed kUsers[] = {
    {SampleCatalogue::kDemoUser, SampleCatalogue::kDemoPassword, "demo@aurelo.local", 500, "3"},
    {"xiaoming", "xiaoming123", "xiaoming@aurelo.local", 5, "1"},
    {"tingke", "tingke123", "tingke@aurelo.local", 80, "2"}};

// The hue moves 47 degrees per seed step and wraps at 360, so neighbouring seeds get clearly
// different colours: seed 8 gives 376 mod 360 = 16.
QColor hueColour(int seed, int saturation = 150, int value = 200)
{
    return QColor::fromHsv((seed * 47) % 360, saturation, value);
}

// Creates the parent folder first, so callers need not. It returns the save result, which most
// callers ignore.
bool savePicture(const QImage &image, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

// A 200 by 260 cover. It has a vertical gradient between two hues three seed steps apart (seed 1
// gives hues 47 and 188) and a translucent circle whose radius runs from 70 to 89 with the seed.
// The title is word-wrapped in the upper area and the author sits near the bottom.
QImage cover(const QString &title, const QString &author, int seed)
{
    QImage image(200, 260, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 260);
    gradient.setColorAt(0, hueColour(seed, 120, 230));
    gradient.setColorAt(1, hueColour(seed + 3, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(QPoint(150, 70), 70 + seed % 20, 70 + seed % 20);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(10, 60, 180, 110), Qt::AlignCenter | Qt::TextWordWrap, title);
    font.setPixelSize(16);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(10, 200, 180, 40), Qt::AlignCenter, author);
    return image;
}

QImage banner(int width, int height, const QString &text, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // Along the long side: the book page's advertisement is a tall, narrow strip.
    QLinearGradient gradient(0, 0, height > width ? 0 : width, height > width ? height : 0);
    gradient.setColorAt(0, hueColour(seed, 180, 120));
    gradient.setColorAt(1, hueColour(seed + 2, 160, 220));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font;
    // A third of the height, but at most 28 pixels: a banner 100 high would get 33, which is
    // capped to 28.
    font.setPixelSize(qMin(height / 3, 28));
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    return image;
}

// A filled circle inset 4 pixels on a light square, or the reverse colours when inverted; the two
// forms become the frames of an animated present thumbnail.
QImage badge(const QString &text, const QColor &colour, int size, bool inverted)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(inverted ? colour : QColor(250, 250, 250));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(inverted ? QColor(250, 250, 250) : colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    painter.setPen(inverted ? colour : Qt::white);
    QFont font;
    // Two or more characters use a third of the size, a single one half: 64 pixels with two
    // characters gives 21, and a 120-pixel head picture with one character gives 60.
    font.setPixelSize(size / (text.size() > 1 ? 3 : 2));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// An MPEG-1 Layer III stream of silent frames; used when no speech synthesiser is installed.
QByteArray silentMp3(int frames)
{
    QByteArray frame(417, '\0'); // 128 kbit/s at 44.1 kHz
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    QByteArray data;
    for (int i = 0; i < frames; ++i)
        data += frame;
    return data;
}

// Pipes espeak-ng's WAV output on stdout into lame, which reads stdin ("-") and writes a 32 kbit/s
// mono MP3. Success needs both processes to exit with 0 within 30 s and a non-empty file.
bool speak(const QString &text, const QString &mp3Path)
{
    QProcess speaker, encoder;
    speaker.setStandardOutputProcess(&encoder);
    speaker.start(QStringLiteral("espeak-ng"), {"-v", "cmn", "-s", "165", "--stdout", text});
    encoder.start(QStringLiteral("lame"), {"--quiet", "-b", "32", "-m", "m", "-", mp3Path});
    const bool ok = speaker.waitForFinished(30000) && speaker.exitCode() == 0 &&
                    encoder.waitForFinished(30000) && encoder.exitCode() == 0 &&
                    QFileInfo(mp3Path).size() > 0;
    // On any failure both processes are killed and briefly waited for, so neither outlives the
    // call; the caller then writes a silent clip at the path.
    if (!ok) {
        speaker.kill();
        encoder.kill();
        speaker.waitForFinished(1000);
        encoder.waitForFinished(1000);
    }
    return ok;
}

// Present thumbnails are small animations (two frames) when ImageMagick is at hand, else
// still pictures. Returns the site path written.
QString presentThumb(const QString &contentDir, int id, const PresentSeed &seed)
{
    const QString dir = contentDir + "/uploads/present";
    QDir().mkpath(dir);
    const QString a = dir + QString("/%1-a.png").arg(id), b = dir + QString("/%1-b.png").arg(id);
    savePicture(badge(QString::fromUtf8(seed.name).left(2), seed.colour, 64, false), a);
    savePicture(badge(QString::fromUtf8(seed.name).left(2), seed.colour, 64, true), b);
    const QString gif = dir + QString("/%1.gif").arg(id);
    QProcess convert;
    // ImageMagick's -delay counts hundredths of a second, so each frame shows for half a second,
    // and -loop 0 repeats forever.
    convert.start(QStringLiteral("convert"), {"-delay", "50", "-loop", "0", a, b, gif});
    const bool animated = convert.waitForFinished(20000) && convert.exitCode() == 0 && QFile::exists(gif);
    // The inverted frame is only needed for the animation. The plain frame stays as the still
    // picture when convert is missing or fails.
    QFile::remove(b);
    if (animated) {
        QFile::remove(a);
        return QString("./uploads/present/%1.gif").arg(id);
    }
    QFile::rename(a, dir + QString("/%1.png").arg(id));
    return QString("./uploads/present/%1.png").arg(id);
}

// A minimal archive holding an "update/" folder entry and one text file. The zip's error state is
// checked after closing, since closing is where the zip's central directory is written.
bool writeUpdateArchive(const QString &path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QuaZipFile entry(&zip);
    bool ok = entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("update/")));
    entry.close();
    ok = ok && entry.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("update/notes.txt")));
    ok = ok && entry.write("Aurelo sample update\n") > 0;
    entry.close();
    zip.close();
    return ok && zip.getZipError() == 0;
}

std::string s(const QString &text)
{
    // QString::toStdString yields UTF-8, which the store and the database text take.
    return text.toStdString();
}

// Holds one generation run. m_contentDir is set by run() before content() and database() use it,
// and database() relies on m_clips having been filled by content(), because chapters index into it
// modulo its size.
class Generator
{
public:
    Generator(const QString &dataDir, bool small) : m_dataDir(dataDir), m_small(small) {}
    bool run(std::string *error);

private:
    bool content(std::string *error);
    bool database(const QString &path, std::string *error);

    QString m_dataDir;
    QString m_contentDir;
    bool m_small;
    std::vector<QString> m_clips;
};

bool Generator::run(std::string *error)
{
    m_contentDir = m_dataDir + "/" + SampleCatalogue::kContentDir;
    if (!content(error))
        return false;
    const QString finalPath = m_dataDir + "/" + SampleCatalogue::kDatabaseFile;
    const QString partPath = finalPath + ".part";
    // A .part file left by an earlier failed run is removed first, so the database opens empty. It
    // is renamed only after a full build, so the final name that ensure() checks never names a
    // half-built file.
    QFile::remove(partPath);
    if (!database(partPath, error))
        return false;
    if (!QFile::rename(partPath, finalPath)) {
        *error = "cannot move the new database into place";
        return false;
    }
    return true;
}

bool Generator::content(std::string *error)
{
    if (!QDir().mkpath(m_contentDir + "/clips") || !QDir().mkpath(m_contentDir + "/update")) {
        *error = "cannot create " + s(m_contentDir);
        return false;
    }
    // small makes one clip instead of four, and every chapter then shares it.
    const int clipCount = m_small ? 1 : int(std::size(kClipTexts));
    for (int i = 0; i < clipCount; ++i) {
        const QString name = QString("clip%1.mp3").arg(i + 1);
        const QString path = m_contentDir + "/clips/" + name;
        // An existing non-empty clip is kept (a missing file has size 0), so clips spoken on an
        // earlier attempt are not synthesised again.
        if (!QFileInfo(path).size() && !speak(QString::fromUtf8(kClipTexts[i]), path)) {
            std::fprintf(stderr, "aurelo-server: espeak-ng/lame unavailable, writing a silent clip\n");
            QFile file(path);
            // 80 frames of 1152 samples at 44.1 kHz last about 2.1 seconds.
            if (!file.open(QIODevice::WriteOnly) || file.write(silentMp3(80)) <= 0) {
                *error = "cannot write " + s(path);
                return false;
            }
        }
        // Only the file name is kept; chapters store it in their clip column.
        m_clips.push_back(name);
    }
    savePicture(banner(700, 100, QStringLiteral("Aurelo听书 · 海量有声读物 立即注册"), 3),
                m_contentDir + "/ggpic/main.png");
    // Shown 120 x 400 beside the book's facts: one character a line.
    savePicture(banner(120, 400, QStringLiteral("新\n书\n上\n架\n·\n每\n日\n更\n新"), 7), m_contentDir + "/ggpic/mid.png");
    savePicture(banner(290, 220, QStringLiteral("充值听豆 畅听全站"), 11),
                m_contentDir + "/ggpic/personal.png");
    savePicture(badge(QStringLiteral("听"), QColor(90, 120, 160), 120, false),
                m_contentDir + "/avatar/default.png");
    // Unlike the pictures, whose save results are ignored, a failed update archive stops the run.
    if (!writeUpdateArchive(m_contentDir + "/update/" + SampleCatalogue::kUpdateArchive)) {
        *error = "cannot write the update archive";
        return false;
    }
    QFile index(m_contentDir + "/index.html");
    if (index.open(QIODevice::WriteOnly))
        index.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Aurelo听书</title></head>"
                    "<body><h1>Aurelo听书</h1><p><a href=\"/Login/reg\">立即注册</a> · "
                    "<a href=\"/User/Pay/index\">听豆充值</a></p></body></html>\n");
    return true;
}

bool Generator::database(const QString &path, std::string *error)
{
    Store store;
    if (!store.open(s(path), error))
        return false;
    Database &db = store.database();
    // Every draw from random shifts all later ones, so adding, removing or reordering a between()
    // call changes the rest of the catalogue.
    Sequence random(20260101);
    const int64_t newest = 1767225600; // 2026-01-01 00:00 UTC

    // Accounts go through the store's own registration, which gives passwords the salts that make
    // them the one part differing per run. This happens before the explicit transaction below.
    for (const UserSeed &user : kUsers) {
        if (!store.registerUser(user.name, user.password, user.email, user.balance, error))
            return false;
    }

    // Everything below runs under the database lock and in one transaction; the result of the
    // final COMMIT is the function's result.
    auto guard = db.lock();
    db.exec("BEGIN");
    Statement level(db, "UPDATE users SET level = ?1, createtime = ?2, last_login = ?2 WHERE username = ?3");
    for (size_t i = 0; i < std::size(kUsers); ++i) {
        level.reset();
        // ?2 sets both the creation time and the last login: user 0 gets newest minus 400 days,
        // user 1 minus 350 and user 2 minus 300.
        level.bind(1, std::string(kUsers[i].level)).bind(2, newest - 86400 * int64_t(400 - 50 * i));
        level.bind(3, std::string(kUsers[i].name)).run();
        // Head pictures are numbered 1 to 3 by table position, and each shows the upper-cased
        // first letter of the user name.
        savePicture(
            badge(QString::fromUtf8(kUsers[i].name).left(1).toUpper(), hueColour(int(i) * 5), 120, false),
            m_contentDir + QString("/avatar/%1.png").arg(i + 1));
    }

    Statement addClass(db, "INSERT INTO classes(id, group_name, name, sort) VALUES(?1, ?2, ?3, ?4)");
    Statement addBook(
        db, "INSERT INTO books(id, class_id, title, author, studio, narrator, score, intro, price, "
            "click, time, image, recommend) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    Statement addChapter(
        db, "INSERT INTO chapters(book_id, idx, title, clip, absolute) VALUES(?1, ?2, ?3, ?4, ?5)");
    Statement addComment(
        db, "INSERT INTO comments(book_id, username, content, createtime) VALUES(?1, ?2, ?3, ?4)");
    const char *const remarks[] = {"讲得太好了！",   "主播声音很有磁性", "期待更新",
                                   "故事情节很精彩", "听了三遍了",       "支持一下"};

    int bookId = 0;
    int narratorTotal = 0;
    for (int w : kNarratorWeights)
        narratorTotal += w;
    // Class ids run from 1 to 11 in table order and double as the sort key. Book ids continue
    // across classes, so a class with no books just adds none.
    for (size_t c = 0; c < std::size(kClasses); ++c) {
        const ClassSeed &seed = kClasses[c];
        const int classId = int(c) + 1;
        addClass.reset();
        addClass.bind(1, classId)
            .bind(2, std::string(seed.group))
            .bind(3, std::string(seed.name))
            .bind(4, classId)
            .run();
        for (int n = 0; n < seed.books; ++n) {
            const int id = ++bookId;
            const int i = id - 1;
            // With i = 16q + r, the tail index is (q + 5r) mod 16, which differs for each q at a
            // given r: i = 17 gives head 1 and tail 6.
            const QString title = QString::fromUtf8(kTitleHeads[i % 16]) +
                                  QString::fromUtf8(kTitleTails[(i / 16 + 5 * i) % 16]);
            const std::string author = kAuthors[random.between(0, int(std::size(kAuthors)) - 1)];
            // Weighted pick: weights are subtracted until the remainder fits. For pick 10: 10 - 5
            // = 5, then 5 - 4 = 1, and 1 < 3, so narrator 2 is chosen.
            int pick = random.between(0, narratorTotal - 1), narrator = 0;
            while (pick >= kNarratorWeights[narrator])
                pick -= kNarratorWeights[narrator++];
            // A score from 7.0 to 9.9: the integer part is a draw from 70 to 98 divided by 10, and
            // the tenth is a separate draw.
            const std::string score =
                std::to_string(random.between(70, 98) / 10) + "." + std::to_string(random.between(0, 9));
            // Every fifth book is free; the others cost 10 to 60 in steps of 10.
            const int price = id % 5 == 0 ? 0 : 10 * random.between(1, 6);
            // Cover paths come in both site-relative forms: "./uploads/..." and "/uploads/...".
            const std::string image =
                (id % 2 ? "/" : "./") + std::string("uploads/cover/") + std::to_string(id) + ".png";
            const std::string intro =
                s(title) + "，由" + kNarrators[narrator] + "倾情演播。" + seed.name +
                "类精品有声读物，情节跌宕起伏，人物栩栩如生，带您走进一个精彩纷呈的世界。";
            addBook.reset();
            addBook.bind(1, id)
                .bind(2, classId)
                .bind(3, s(title))
                .bind(4, author)
                .bind(5, std::string(kStudios[id % 4]));
            addBook.bind(6, std::string(kNarrators[narrator])).bind(7, score).bind(8, intro).bind(9, price);
            // Timestamps fall by 7919 seconds per id, so higher ids are older.
            addBook.bind(10, random.between(100, 99999)).bind(11, newest - int64_t(id) * 7919);
            // Only ids 1, 5, 9 and so on get a nonzero recommendation weight, from 1 to 100.
            addBook.bind(12, image).bind(13, id % 4 == 1 ? random.between(1, 100) : 0);
            // Only the book insert is checked. Returning here leaves the transaction uncommitted
            // and the .part file unrenamed.
            if (!addBook.run()) {
                *error = "cannot insert book";
                return false;
            }
            savePicture(cover(title, QString::fromUtf8(author.c_str()), id),
                        m_contentDir + QString("/uploads/cover/%1.png").arg(id));
            // Every third book gives absolute "http" chapter addresses, the others "./" ones.
            const int chapters = random.between(3, 8);
            // Chapters are numbered from 1. The clip index (id + k) mod clip count rotates clips
            // between neighbouring chapters, and id mod 3 == 0 sets the absolute flag.
            for (int k = 1; k <= chapters; ++k) {
                addChapter.reset();
                addChapter.bind(1, id).bind(2, k).bind(3, "第" + std::to_string(k) + "集 " + s(title));
                addChapter.bind(4, s(m_clips[size_t(id + k) % m_clips.size()]))
                    .bind(5, id % 3 == 0 ? 1 : 0)
                    .run();
            }
            // Only books with id mod 3 == 1 get comments, 0 to 5 each. Each is by a random one of
            // the three sample users, and they are one hour apart, offset by id seconds.
            const int commentCount = id % 3 == 1 ? random.between(0, 5) : 0;
            for (int k = 0; k < commentCount; ++k) {
                addComment.reset();
                addComment.bind(1, id).bind(2, std::string(kUsers[random.between(0, 2)].name));
                addComment.bind(3, std::string(remarks[random.between(0, 5)]));
                addComment.bind(4, newest + int64_t(k) * 3600 + id).run();
            }
        }
    }

    Statement addPresent(db, "INSERT INTO presents(id, name, price, thumb) VALUES(?1, ?2, ?3, ?4)");
    // Present ids run from 1 in table order; the stored thumb is whichever path presentThumb
    // produced, .gif or .png.
    for (size_t i = 0; i < std::size(kPresents); ++i) {
        addPresent.reset();
        addPresent.bind(1, int(i) + 1).bind(2, std::string(kPresents[i].name)).bind(3, kPresents[i].price);
        addPresent.bind(4, s(presentThumb(m_contentDir, int(i) + 1, kPresents[i]))).run();
    }

    // The demo account owns two books and has marked three.
    db.exec("INSERT INTO purchases(user_id, book_id, price, time) VALUES(1, 2, 10, 1767000000), (1, 7, 20, "
            "1767100000)");
    // Book ids 3, 12 and 70 all lie within the 168 generated books; 70 falls in the second class,
    // whose ids run from 67 to 128.
    db.exec("INSERT INTO favourites(user_id, book_id, time) VALUES(1, 3, 1767000000), (1, 12, 1767000001), "
            "(1, 70, 1767000002)");
    return db.exec("COMMIT");
}

} // namespace

namespace SampleCatalogue {

bool ensure(const std::string &dataDir, bool small, std::string *error)
{
    const QString dir = QString::fromStdString(dataDir);
    // Only the database file counts: if it exists, nothing is checked or regenerated, not even the
    // site content.
    if (QFile::exists(dir + "/" + kDatabaseFile))
        return true;
    if (!QDir().mkpath(dir)) {
        *error = "cannot create " + dataDir;
        return false;
    }
    // Pictures with text need a font database, which needs a GUI application object; the
    // offscreen platform needs no display.
    // The offscreen platform warns about a missing runtime folder, which it does not need.
    static QtMessageHandler previous = nullptr;
    // previous is static because the capture-less lambda, which converts to a plain function
    // pointer, can reach it only that way.
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.contains(QLatin1String("XDG_RUNTIME_DIR")))
                previous(type, context, text);
        });
    std::unique_ptr<QGuiApplication> app;
    // An existing application object is reused and left alone. Otherwise a temporary offscreen one
    // is made, with static argc and argv because Qt keeps references to them for the object's
    // lifetime.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "aurelo-server";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    Generator generator(dir, small);
    const bool created = generator.run(error);
    // The temporary application is destroyed before the earlier message handler is restored, so
    // warnings during its shutdown are still filtered.
    app.reset();
    qInstallMessageHandler(previous);
    return created;
}

} // namespace SampleCatalogue
