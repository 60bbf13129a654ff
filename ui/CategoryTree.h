#pragma once

#include "CataloguePayloads.h"

#include <QList>
#include <QString>
#include <QStringList>

// One class of the catalogue offered in the category column.
struct SubCategory
{
    QString name;
    int classCount = 0; // books in the class
    int classIndex = 0; // GetList's class number
    bool operator==(const SubCategory &o) const
    {
        return name == o.name && classCount == o.classCount && classIndex == o.classIndex;
    }
};

// A heading of the category column with its classes.
struct CategoryGroup
{
    QString name;
    int total = 0; // sum of the classes' counts
    QList<SubCategory> classes;

    // The radio buttons of the group, two to a row: " name", or "" for the empty
    // right-hand button of an odd last row.
    QList<QStringList> radioRows() const;
};

// Groups the class list in order: a record whose group name differs from the previous
// record's starts a new group; only classes with books are offered.
QList<CategoryGroup> groupClasses(const QList<ClassRecord> &classes);
