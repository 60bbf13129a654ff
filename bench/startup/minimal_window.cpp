// The baseline of the start-up benchmark: the least a Qt program does to show a window
// with Chinese text. It prints the same "ready" line as the player, at the same moment:
// once the window has been painted for the first time.
#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Aurelo听书 播放历史 我的收藏 本地列表"));
    label.resize(360, 600);
    FirstPaint::whenPainted(&label, [] { fprintf(stderr, "aurelo.shell: ready\n"); });
    label.show();
    return app.exec();
}
