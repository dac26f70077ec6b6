/*
 * Checks and completes identity numbers and names their region of first registration.
 * ComputeCardNumber widens a 15-character number, checks the birth date against Clock's today, and
 * adds the weighted check character. CardNumberCheckText compares that result with the input to
 * pick a message. RegionOfFirstRegistration looks up the province, city and county codes through
 * the caller's lookup and unscrambles each stored name. RegionAndCheckText joins the two texts.
 */
#include "CardNumber.h"

#include "Clock.h"
#include "Gbk.h"

#include <QDate>

namespace CardNumber {

namespace {
constexpr int Weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr char CheckChars[] = "10X98765432";

bool allDigits(const QByteArray& s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A decimal number made of digits only; -1 for anything else.
int decimal(const QByteArray& s)
{
    if (s.isEmpty() || !allDigits(s))
        return -1;
    return s.toInt();
}
}  // namespace

QByteArray ComputeCardNumber(const QByteArray& number)
{
    QByteArray n;
    // A 15-character number gets "19" after its first six characters, making 17. An 18-character
    // one loses its check character, which is then computed again.
    if (number.size() == 15)
        n = number.left(6) + "19" + number.mid(6);
    else if (number.size() == 17 || number.size() == 18)
        n = number.left(17);
    else
        return "0";

    const QByteArray y = n.mid(6, 4), m = n.mid(10, 2), d = n.mid(12, 2);
    // The birth date is characters 7-14 of the 17.
    if (!allDigits(y + m + d))
        return "2";
    const QDate birth(y.toInt(), m.toInt(), d.toInt());
    if (!birth.isValid())
        return "2";
    // The comparison is strict, so a birth on 1900-01-01 itself returns "3".
    if (birth <= QDate(1900, 1, 1) || birth > Clock::current().today())
        return "3";

    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (n[i] < '0' || n[i] > '9')
            return "1";
        sum += (n[i] - '0') * Weights[i];
    }
    // sum % 11 lies in 0-10 and picks one of the 11 check characters.
    return n + CheckChars[sum % 11];
}

QByteArray CardNumberCheckText(const QByteArray& number)
{
    static const QByteArray wrongCheck = Gbk::fromUnicode(u"----身份证检验码错误");
    static const QByteArray byCode[] = {
        Gbk::fromUnicode(u"----身份证号码格式错"),          // "0"
        Gbk::fromUnicode(u"----身份证号码校验码计算出错"),  // "1"
        Gbk::fromUnicode(u"----身份证号码时间错"),          // "2"
        Gbk::fromUnicode(u"----身份证号码出生日期有错误"),  // "3"
    };
    const QByteArray r = ComputeCardNumber(number);
    // Results are either 18 characters or one code character, and the length tells them apart. A
    // 15- or 17-character input never equals its 18-character result, so it gets the wrong-check
    // text.
    if (r.size() > 14)
        return r == number ? QByteArray() : wrongCheck;
    // The codes "0" to "3" index byCode in order.
    return byCode[r[0] - '0'];
}

QByteArray DecodeRegionName(const QByteArray& code, const QByteArray& storedName)
{
    // A code that is no number cannot be in the table; it names nothing rather than failing.
    bool ok = false;
    const qlonglong value = code.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return {};
    // The key is the low 7 bits of the code's value: 110000 gives 110000 - 128 × 859 = 48.
    const unsigned char key = static_cast<unsigned char>(value & 0x7F);
    const QByteArray s = storedName.trimmed();
    // '0'-'9' map to 0-9 and any other character c to c - 55, which turns 'A'-'F' into 10-15. An
    // odd trailing character is dropped by the loop below.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : static_cast<unsigned char>(c) - 55; };
    QByteArray name;
    name.reserve(s.size() / 2);
    for (qsizetype i = 0; i + 1 < s.size(); i += 2) {
        const unsigned char byte = static_cast<unsigned char>(16 * digit(s[i]) + digit(s[i + 1]));
        name.append(char(byte ^ key));
    }
    return name;
}

QByteArray RegionOfFirstRegistration(const QByteArray& number, const RegionLookup& lookup)
{
    // Characters 3-6 must be digits; the first two are not checked here, and a non-digit in them
    // only makes the lookups miss.
    if (number.size() < 6 || !allDigits(number.mid(2, 4)))
        return {};
    const QByteArray code = number.left(6);
    auto nameOf = [&](const QByteArray& c) -> QByteArray {
        const std::optional<QByteArray> stored = lookup ? lookup(c) : std::nullopt;
        return stored ? DecodeRegionName(c, *stored) : QByteArray();
    };
    const QByteArray province = nameOf(code.left(2) + "0000");
    QByteArray city = nameOf(code.left(4) + "00");
    const QByteArray county = nameOf(code);

    static const QByteArray county1 = Gbk::fromUnicode(u"县");
    static const QByteArray district = Gbk::fromUnicode(u"市辖区");
    // A generic city name is dropped unless the county has the same name.
    if ((city == county1 || city == district) && city != county)
        city.clear();

    // p is characters 5-6 and m is characters 3-4. For "110105…", p = 5 and m = 1 give province,
    // city and county; for p = 0 and m = 1 only province and city; for p between 81 and 99 the
    // city is skipped.
    const int p = decimal(number.mid(4, 2));
    const int m = decimal(number.mid(2, 2));
    if (p >= 81 && p <= 99)
        return province + county;
    if (p != 0)
        return m != 0 ? province + city + county : province + county;
    return m != 0 ? province + city : province;
}

QByteArray RegionAndCheckText(const QByteArray& number, const RegionLookup& lookup)
{
    // An empty number yields nothing, not a region plus a format error.
    if (number.isEmpty())
        return {};
    return RegionOfFirstRegistration(number, lookup) + CardNumberCheckText(number);
}

}  // namespace CardNumber
