#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QVector>

// One advertisement strip: where it is shown, its image and where a click leads.
struct SAdInfo
{
    QString position;  // "main", "mid" or "personal"
    QString imageUrl;  // full address of the image
    QString imagePath; // local file of the stored image; empty until stored
    QString link;      // address opened when the strip is clicked
    QImage picture;    // the stored image, decoded; null until stored
};
Q_DECLARE_METATYPE(SAdInfo)
Q_DECLARE_METATYPE(QVector<SAdInfo>)
