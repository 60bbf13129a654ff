/*
 * Splits the catalogue's class records into headed groups in list order and lays each group's
 * classes out as pairs of radio-button labels.
 */
#include "CategoryTree.h"

QList<QStringList> CategoryGroup::radioRows() const
{
    QList<QStringList> rows;
    for (int i = 0; i < classes.size(); i += 2) {
        QStringList row{QLatin1Char(' ') + classes.at(i).name};
        // An odd last class gets an empty string as its partner, so every row has two texts.
        row << (i + 1 < classes.size() ? QLatin1Char(' ') + classes.at(i + 1).name : QString());
        rows << row;
    }
    return rows;
}

QList<CategoryGroup> groupClasses(const QList<ClassRecord> &classes)
{
    QList<CategoryGroup> groups;
    for (int i = 0; i < classes.size(); ++i) {
        const ClassRecord &record = classes.at(i);
        // A group is opened before the offered check, so a group whose classes are all unoffered
        // still appears, with no classes and a total of 0.
        if (i == 0 || record.group != classes.at(i - 1).group)
            groups.append(CategoryGroup{record.group, 0, {}});
        if (!record.offered())
            continue;
        groups.last().classes.append(SubCategory{record.name, record.count, record.index});
        groups.last().total += record.count;
    }
    return groups;
}
