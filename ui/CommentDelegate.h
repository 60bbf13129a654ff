#pragma once

#include <QItemDelegate>

// Draws a comment cell's text wrapped at word boundaries inside the cell, with the
// painter's current pen and font; everything else is the plain item delegate's.
class CommentDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit CommentDelegate(QObject *parent = nullptr);

protected:
    void drawDisplay(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                     const QString &text) const override;
};
