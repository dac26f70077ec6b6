#include "PersonalMask.h"

namespace PersonalMask {
QString cardNumber(const QString& number)
{
    const QString n = number.trimmed();
    if (n.isEmpty())
        return n;
    if (n.size() <= 10)
        return QString(n.size() - 1, u'*') + n.back();
    return n.left(6) + QString(n.size() - 10, u'*') + n.right(4);
}

QString address(const QString& address)
{
    const QString a = address.trimmed();
    int cut = -1;
    for (int i = 0; i < a.size() && cut < 0; ++i) {
        const QChar c = a.at(i);
        if (c == u'区') {
            // 广西壮族自治区, 阿克苏地区: a province or prefecture, the district comes later.
            const bool autonomousRegion = i >= 2 && a.mid(i - 2, 3) == QStringLiteral("自治区");
            const bool prefecture = i >= 1 && a.at(i - 1) == u'地';
            if (!autonomousRegion && !prefecture)
                cut = i + 1;
        } else if (c == u'县' || c == u'旗') {
            cut = i + 1;
        }
    }
    if (cut < 0) {
        // County-level cities without a district: the second 市 (省/市 then 市), else the first.
        const int first = a.indexOf(u'市');
        const int second = first >= 0 ? a.indexOf(u'市', first + 1) : -1;
        cut = second >= 0 ? second + 1 : (first >= 0 ? first + 1 : -1);
    }
    if (cut < 0) {
        cut = 0;
        while (cut < a.size() && !a.at(cut).isDigit())
            ++cut;
    }
    return a.left(cut);
}
}  // namespace PersonalMask
