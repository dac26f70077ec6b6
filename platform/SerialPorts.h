#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>

/// The serial ports of this machine, as reader discovery probes them.
namespace SerialPorts {
/// One pair per serial device: its device name and its port name ("COM" + number).
using Map = QList<QPair<QByteArray, QByteArray>>;

/// This machine's map: every tty with a device behind it, /dev node and "COM" + (n + 1).
Map systemMap();
/// The port numbers of a map after the skip and number rules, ascending.
QList<int> numbers(const Map& map);
}  // namespace SerialPorts
