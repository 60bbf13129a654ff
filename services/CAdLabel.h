#pragma once

#include <QHash>
#include <QLabel>
#include <QString>

#include "SAdInfo.h"

// The clickable advertisement strip. Its object name (adMainLabel, adMidLabel or
// adPersonalLabel) decides which position's link it takes and opens.
class CAdLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CAdLabel(QWidget *parent = nullptr);

    // Stores link when position belongs to this label's object name; otherwise ignored.
    void setLink(const QString &position, const QString &link);
    QString link(const QString &position) const;
    // Shows the advertisement's picture scaled to the label (aspect ratio ignored) and takes
    // its link, when its position is this label's; otherwise ignored.
    void showAd(const SAdInfo &ad);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QHash<QString, QString> m_links; // by position; only this label's own position is ever stored
};
