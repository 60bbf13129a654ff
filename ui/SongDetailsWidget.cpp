#include "SongDetailsWidget.h"

SongDetailsWidget *SongDetailsWidget::instance()
{
    static SongDetailsWidget *page = new SongDetailsWidget;
    return page;
}

SongDetailsWidget::SongDetailsWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SongDetailsWidget"));
    resize(541, 720);
}

SongDetailsWidget::~SongDetailsWidget() = default;

void SongDetailsWidget::showBook(BookEntity entity)
{
    book = entity;
}

void SongDetailsWidget::setCover(QPixmap cover)
{
    book.cover = cover;
}

void SongDetailsWidget::showMidAd(QVector<SAdInfo> info)
{
    Q_UNUSED(info)
}
