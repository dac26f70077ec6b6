#include "SerialPorts.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace SerialPorts {

Map systemMap()
{
    // Every tty with a device behind it; legacy 8250 places without a UART report type 0.
    // Device name: the /dev node; port name: "COM" + (the node's number + 1).
    Map map;
    const QDir ttys(QStringLiteral("/sys/class/tty"));
    const QStringList names = ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!QFile::exists(ttys.filePath(name + QStringLiteral("/device"))))
            continue;
        QFile type(ttys.filePath(name + QStringLiteral("/type")));
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0")
            continue;
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        if (digits == name.size())
            continue;
        const int number = name.mid(digits).toInt();
        map.append({QByteArrayLiteral("/dev/") + name.toLatin1(), "COM" + QByteArray::number(number + 1)});
    }
    return map;
}

QList<int> numbers(const Map& map)
{
    QList<int> ports;
    for (const auto& [deviceName, portName] : map) {
        const QByteArray name = deviceName.toUpper();
        const QByteArray data = portName.toUpper();
        if (name.contains("V" + data))
            continue;  // a virtual port standing for the same number
        bool ok = false;
        const int n = data.mid(3, 2).toInt(&ok);
        if (!ok)
            continue;
        if (ports.size() == 256)
            break;
        ports.append(n);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

}  // namespace SerialPorts
