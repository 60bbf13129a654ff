/*
 * Overrides only the text step of the item delegate to draw the text word-wrapped inside the given
 * rectangle.
 */
#include "CommentDelegate.h"

#include <QPainter>

CommentDelegate::CommentDelegate(QObject *parent) : QItemDelegate(parent) {}

void CommentDelegate::drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                  const QString &text) const
{
    Q_UNUSED(option)
    painter->drawText(rect, Qt::TextWordWrap, text);
}
