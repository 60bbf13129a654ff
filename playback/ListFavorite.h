#pragma once

#include "BookPlayList.h"

// The signed-in user's favourite books, as the user panel hands them over after each
// login. Nothing of it is stored.
class ListFavorite : public BookPlayList
{
    Q_OBJECT
public:
    explicit ListFavorite(QWidget *parent = nullptr);
    static ListFavorite *instance();

public slots:
    // key: the address of the book's first chapter; a key already listed is ignored.
    void slotAddFavoriteList(QString key, QString title, BookEntity book);
    void slotClearList();
};
