#pragma once

#include <QList>
#include <QString>

// A program that has a serial port open.
struct PortHolder
{
    qint64 pid = 0;
    QString program;
};

// The other processes that have the port at `path` open, as far as this user
// may see them (Linux: /proc). The far side of a pseudo-terminal (the process
// that holds its master, such as korvo-pedal-sim) does not count: it is the
// pedal's side, not another program of the user's. Empty elsewhere.
QList<PortHolder> portHolders(const QString& path);

// "KORVO_Editor (process 1234)" for each holder, joined by ", ".
QString describeHolders(const QList<PortHolder>& holders);
