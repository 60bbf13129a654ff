#pragma once

#include <QObject>
#include <QSettings>
#include <memory>

// Registers the "aurelo://" URL scheme for the player; all the work happens on construction.
// The executable path is the one already registered when that file still exists, else the
// running executable's own path.
class RegOperator : public QObject
{
    Q_OBJECT
public:
    explicit RegOperator(QObject *parent = nullptr);
    ~RegOperator() override;

private:
    std::unique_ptr<QSettings> settings;
};
