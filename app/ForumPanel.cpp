/*
 * Builds a fixed 651×511 panel whose only child covers it with a solid style-sheet background
 * colour.
 */
#include "ForumPanel.h"

ForumPanel::ForumPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ForumPanel"));
    resize(651, 511);
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(0, 0, 651, 511);
    widget->setStyleSheet(QStringLiteral("background-color: rgb(0, 85, 0);"));
}
