// The baseline of the start-up benchmark: the least a Qt program does to show a window
// with Chinese text. It prints the same "ready" line as the player once the window is shown.
#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Aurelo听书 播放历史 我的收藏 本地列表"));
    label.resize(360, 600);
    label.show();
    fprintf(stderr, "aurelo.shell: ready\n");
    return app.exec();
}
