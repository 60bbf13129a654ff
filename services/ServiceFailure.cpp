/*
 * Defines both logging categories, showing warnings and above by default, and turns a failure into
 * the title and the one-line reason shown to the listener.
 */
#include "ServiceFailure.h"

Q_LOGGING_CATEGORY(lcCatalogue, "aurelo.catalogue", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWebApi, "aurelo.webapi", QtWarningMsg)

QString ServiceFailure::title() const
{
    return kind == Network ? QStringLiteral("无法连接服务器") : QStringLiteral("加载失败");
}

QString ServiceFailure::reason() const
{
    QString line;
    switch (kind) {
    case None:
        return QString();
    case Network:
        line = QStringLiteral("网络错误");
        break;
    case HttpStatus:
        line = QStringLiteral("服务器返回 HTTP %1").arg(httpStatus);
        break;
    case BadAnswer:
        line = QStringLiteral("无法读取服务器的回答");
        break;
    }
    // Detail is folded to a single line and cut to 200 characters; with an empty detail,
    // HttpStatus 404 gives only the status sentence.
    const QString text = detail.simplified();
    return text.isEmpty() ? line : line + QStringLiteral("：") + text.left(200);
}
