#pragma once

#include <QWidget>

// The forum panel: a placeholder page with one coloured child widget and no behaviour.
class ForumPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ForumPanel(QWidget *parent = nullptr);
};
