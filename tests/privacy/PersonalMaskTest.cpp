// De-identified card numbers and addresses.
#include "PersonalMask.h"
#include "CardSnapshotMask.h"

#include <QTest>

class PersonalMaskTest : public QObject {
    Q_OBJECT
private slots:
    void cardNumber_data();
    void cardNumber();
    void address_data();
    void address();
    void cardServiceSnapshot();
};

void PersonalMaskTest::cardNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("masked");
    // 18 characters keep the first 6 and the last 4; the 8 between become stars.
    QTest::newRow("resident") << "11010119900307002X"
                              << "110101********002X";
    // Surrounding spaces are dropped before masking.
    QTest::newRow("spaces around") << " 110101199003070021 "
                                   << "110101********0021";
    // 15 characters: 6 kept, 5 stars, the last 4 kept.
    QTest::newRow("foreigner, 15") << "CAN110073104261"
                                   << "CAN110*****4261";
    // Too short for the usual split: only the last character remains.
    QTest::newRow("short") << "12345"
                           << "****5";
    QTest::newRow("empty") << ""
                           << "";
}

void PersonalMaskTest::cardNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, masked);
    QCOMPARE(PersonalMask::cardNumber(number), masked);
}

void PersonalMaskTest::address_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("masked");
    // The address is cut after the last district, county or banner level unit and before street
    // and number.
    QTest::newRow("city district") << "北京市东城区景山前街4号"
                                   << "北京市东城区";
    QTest::newRow("county") << "河北省保定市涞水县永阳镇东关村12号"
                            << "河北省保定市涞水县";
    QTest::newRow("autonomous region") << "广西壮族自治区南宁市青秀区民族大道1号"
                                       << "广西壮族自治区南宁市青秀区";
    QTest::newRow("prefecture") << "新疆维吾尔自治区阿克苏地区库车县人民路3号"
                                << "新疆维吾尔自治区阿克苏地区库车县";
    QTest::newRow("banner") << "内蒙古自治区锡林郭勒盟正蓝旗上都镇"
                            << "内蒙古自治区锡林郭勒盟正蓝旗";
    // Two cities in a row: the cut comes after the second, county-level one.
    QTest::newRow("county-level city") << "江苏省苏州市昆山市玉山镇北门路8号"
                                       << "江苏省苏州市昆山市";
    // Without such a unit, the house number is still cut off.
    QTest::newRow("nothing to cut at") << "某某路88号"
                                       << "某某路";
    QTest::newRow("empty") << ""
                           << "";
}

void PersonalMaskTest::address()
{
    QFETCH(QString, address);
    QFETCH(QString, masked);
    QCOMPARE(PersonalMask::address(address), masked);
}

void PersonalMaskTest::cardServiceSnapshot()
{
    CardSnapshot card;
    card.name = QStringLiteral("张三");
    card.cardNumber = QStringLiteral("11010119900307002X");
    card.address = QStringLiteral("北京市东城区景山前街4号");
    card.region = QStringLiteral("北京市东城区");
    // Masking works in place: the number and address are masked, the new address and region are
    // emptied, and the name is kept.
    MaskCardSnapshot(&card);
    QCOMPARE(card.cardNumber, QStringLiteral("110101********002X"));
    QCOMPARE(card.address, QStringLiteral("北京市东城区"));
    QVERIFY(card.newAddress.isEmpty());
    QVERIFY(card.region.isEmpty());
    QCOMPARE(card.name, QStringLiteral("张三"));
}

QTEST_MAIN(PersonalMaskTest)
#include "PersonalMaskTest.moc"
