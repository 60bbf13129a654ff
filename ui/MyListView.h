#pragma once

#include <QListView>

// The cover grid of the catalogue panel; the toolkit's list view under its own name.
class MyListView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;
};
