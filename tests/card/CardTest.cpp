// Card decoding, the GBK converter, the card number check and the raw card file.
#include "CardFile.h"
#include "CardNumber.h"
#include "CardText.h"
#include "Clock.h"
#include "ForeignerCard.h"
#include "Gbk.h"
#include "PermitCard.h"
#include "ResidentCard.h"

#include "CardBlocks.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <map>

namespace {

// Turns hex digits into raw bytes, so expected GBK output can be written as plain hex, as in the
// rows below.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Allocates two bytes per UTF-16 unit and lets CardText::encodeField write the whole string at
// offset 0, so the buffer has the same byte layout as a card field; gbkFromUcs2 then feeds it to
// Gbk::fromUcs2Le with the character count.
QByteArray ucs2(QStringView s)
{
    QByteArray b(int(s.size()) * 2, '\0');
    CardText::encodeField(&b, 0, int(s.size()), s);
    return b;
}

// A resident card block; fields given as texts, padded with blanks like a real card.
struct Resident {
    // The defaults make a card that decodes with no fault; each data row copies a Resident and
    // changes one or two members, so any fault or changed text comes from those members alone.
    QString name = QStringLiteral("张伟"), sex = "1", nation = "01", birth = "19900307";
    QString address = QStringLiteral("北京市东城区景山前街4号"), id = "11010119900307002X";
    QString issuer = QStringLiteral("北京市公安局东城分局"), begin = "20150520", end = "20350520";

    // Starts from a zero-filled block of CardText::TextBlockSize bytes and encodes each of the
    // nine fields at the offset and character count ResidentCard declares; bytes outside these
    // fields stay zero.
    QByteArray block() const
    {
        QByteArray b(CardText::TextBlockSize, '\0');
        using namespace ResidentCard;
        CardText::encodeField(&b, Name.offset, Name.chars, name);
        CardText::encodeField(&b, Sex.offset, Sex.chars, sex);
        CardText::encodeField(&b, Nation.offset, Nation.chars, nation);
        CardText::encodeField(&b, Birth.offset, Birth.chars, birth);
        CardText::encodeField(&b, Address.offset, Address.chars, address);
        CardText::encodeField(&b, Number.offset, Number.chars, id);
        CardText::encodeField(&b, Issuer.offset, Issuer.chars, issuer);
        CardText::encodeField(&b, Begin.offset, Begin.chars, begin);
        CardText::encodeField(&b, End.offset, End.chars, end);
        return b;
    }
};

// Only sex, nationality and end date vary between rows; every other field is fixed, so the display
// texts checked in foreignerCard differ only through those three.
QByteArray foreignerBlock(const QString& sex, const QString& nationality, const QString& end)
{
    QByteArray b(CardText::TextBlockSize, '\0');
    using namespace ForeignerCard;
    CardText::encodeField(&b, EnglishName.offset, EnglishName.chars, u"SMITH, JOHN ALBERT");
    CardText::encodeField(&b, Sex.offset, Sex.chars, sex);
    CardText::encodeField(&b, Number.offset, Number.chars, u"CAN110083080117");
    CardText::encodeField(&b, Nationality.offset, Nationality.chars, nationality);
    CardText::encodeField(&b, ChineseName.offset, ChineseName.chars, u"史密斯");
    CardText::encodeField(&b, Begin.offset, Begin.chars, u"20150525");
    CardText::encodeField(&b, End.offset, End.chars, end);
    CardText::encodeField(&b, Birth.offset, Birth.chars, u"19800817");
    CardText::encodeField(&b, CardVersion.offset, CardVersion.chars, u"01");
    CardText::encodeField(&b, IssuerCode.offset, IssuerCode.chars, u"1100");
    CardText::encodeField(&b, CardType.offset, CardType.chars, u"I");
    return b;
}

// The nationality library's behaviour for a few codes.
int fakeChineseName(const char* code, char* name)
{
    if (std::strcmp(code, "CAN") == 0) {
        std::memcpy(name, "\xBC\xD3\xC4\xC3\xB4\xF3", 6); // 加拿大
        return 1;
    }
    if (std::strcmp(code, "ZZZ") == 0) {
        // Fills 256 bytes with no zero after them; the "library leaves no zero" row expects
        // exactly 256 Z characters before "/ZZZ", so DisplayTexts must stop reading at 256 bytes.
        std::memset(name, 'Z', 256); // no terminating zero at all
        return 1;
    }
    return 0;
}

// The scrambled form of a region name as the region table stores it.
QByteArray scramble(const QByteArray& code, const QString& name)
{
    // The key is the code as an integer, low seven bits kept: 110000 = 128 * 859 + 48, so its key
    // is 48 (0x30). Each GBK byte is XORed with it and written as two upper-case hex digits, e.g.
    // b1 ^ 30 gives "81".
    const char key = char(code.toInt() & 0x7F);
    QByteArray out;
    for (char c : Gbk::fromUnicode(name))
        out += QByteArray(1, char(c ^ key)).toHex().toUpper();
    return out;
}

// Builds the lookup CardNumber takes: known six-digit codes give their scrambled name, unknown
// ones give std::nullopt. The entries cover the region rows: 110100 and the two "县" city entries
// exercise the levels that are left out, and 130200 has no county under it.
CardNumber::RegionLookup regionTable()
{
    static const std::map<QByteArray, QString> names = {
        {"110000", QStringLiteral("北京市")}, {"110100", QStringLiteral("市辖区")},
        {"110101", QStringLiteral("东城区")}, {"440000", QStringLiteral("广东省")},
        {"440300", QStringLiteral("深圳市")}, {"440305", QStringLiteral("南山区")},
        {"420000", QStringLiteral("湖北省")}, {"420900", QStringLiteral("孝感市")},
        {"420981", QStringLiteral("应城市")}, {"130000", QStringLiteral("河北省")},
        {"130100", QStringLiteral("县")},     {"130121", QStringLiteral("井陉县")},
        {"130200", QStringLiteral("县")},     {"130300", QStringLiteral("秦皇岛市")},
    };
    return [](const QByteArray& code) -> std::optional<QByteArray> {
        auto it = names.find(code);
        if (it == names.end())
            return std::nullopt;
        // The stored text is wrapped in blanks so DecodeRegionName is exercised on padded input as
        // well.
        return " " + scramble(code, it->second) + " "; // stored texts may carry blanks
    };
}

} // namespace

// Lets QTest data columns hold these two types; without the declarations addColumn and QFETCH
// could not use them.
Q_DECLARE_METATYPE(CardBlocks::Permit)
Q_DECLARE_METATYPE(CardText::Kind)

class CardTest : public QObject {
    Q_OBJECT

private slots:
    // Every test runs against the fixed clock, so the "born today" and "born tomorrow" rows mean
    // the same thing on any day; cleanup removes it so nothing outside the test sees it.
    void init() { Clock::install(&m_clock); }
    void cleanup() { Clock::install(nullptr); }

    void gbkFromUcs2_data();
    void gbkFromUcs2();
    void gbkEveryCharacterRoundTrips();
    void gbkToUnicodeBrokenBytes_data();
    void gbkToUnicodeBrokenBytes();

    void fieldTrimming_data();
    void fieldTrimming();
    void cardKind_data();
    void cardKind();

    void residentCard_data();
    void residentCard();
    void residentCardKeepsNewAddress();
    void shortTextBlock();

    void permitCard_data();
    void permitCard();
    void residentAfterPermitLosesPermitFields();

    void foreignerCard_data();
    void foreignerCard();
    void foreignerCardRecord();

    void checkText_data();
    void checkText();
    void region_data();
    void region();
    void regionNameUnscrambling_data();
    void regionNameUnscrambling();
    void regionAndCheckText();

    void cardFileRoundTrip();
    void cardFileTooShort();
    void cardFileOverwritesLongerFile();
    void fingerprintRecordLayout();

private:
    // Noon on 2026-12-11: a birth date of 20261211 is today and is accepted, 20261212 is tomorrow
    // and is refused.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 11), QTime(12, 0))};
};

// The private-use rows trace the three areas: AAA1-AFFE holds 6 lead bytes * 94 trail bytes = 564
// codes, so U+E000..U+E233; F8A1-FEFE holds 7 * 94 = 658, so U+E234..U+E4C5; A140-A7A0 holds 7 *
// 96 = 672, trail 7F excluded, so U+E4C6..U+E765.
void CardTest::gbkFromUcs2_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");
    QTest::newRow("ascii") << "Ab 1" << QByteArray("Ab 1");
    QTest::newRow("hanzi") << QStringLiteral("汉族") << hex("babad7e5");
    QTest::newRow("euro is the single byte 80") << QStringLiteral("\u20AC") << hex("80");
    QTest::newRow("nul stays") << QString(QChar(0)) << QByteArray(1, '\0');
    // private use: user-defined areas AAA1-AFFE, F8A1-FEFE, A140-A7A0 in this order
    QTest::newRow("first private use") << QStringLiteral("\uE000") << hex("aaa1");
    QTest::newRow("end of first area") << QStringLiteral("\uE233") << hex("affe");
    QTest::newRow("start of second area") << QStringLiteral("\uE234") << hex("f8a1");
    // U+E26F is 0x3B = 59 past the start of the second area, so its trail byte is A1 + 59 = DC on
    // lead F8.
    QTest::newRow("rare character of nation 60") << QStringLiteral("\uE26F") << hex("f8dc");
    QTest::newRow("end of second area") << QStringLiteral("\uE4C5") << hex("fefe");
    QTest::newRow("start of third area") << QStringLiteral("\uE4C6") << hex("a140");
    // U+E505 is 0x3F = 63 past U+E4C6; trail 40 + 63 would be 7F, which the area skips, so it
    // lands on 80.
    QTest::newRow("third area skips trail 7F") << QStringLiteral("\uE505") << hex("a180");
    QTest::newRow("last private use") << QStringLiteral("\uE765") << hex("a7a0");
    QTest::newRow("private use past the areas") << QStringLiteral("\uE766") << QByteArray("?");
    QTest::newRow("thai is unmappable") << QStringLiteral("a\u0E01b") << QByteArray("a?b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) << QByteArray("?");
}

// Both entry points, the raw little-endian buffer and the QString, must give the same bytes for
// every row.
void CardTest::gbkFromUcs2()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    const QByteArray raw = ucs2(text);
    QCOMPARE(Gbk::fromUcs2Le(raw.constData(), int(text.size())), gbk);
    QCOMPARE(Gbk::fromUnicode(text), gbk);
}

// Walks every BMP code unit but 0. A unit that comes back as "?" (other than '?' itself) is
// unmappable and is skipped; every other unit must convert back to exactly itself.
void CardTest::gbkEveryCharacterRoundTrips()
{
    int mapped = 0;
    for (int u = 1; u < 0x10000; ++u) {
        const QChar c{char16_t(u)};
        const QByteArray g = Gbk::fromUnicode(QStringView(&c, 1));
        if (g == "?" && u != '?')
            continue;
        ++mapped;
        if (Gbk::toUnicode(g) != QString(c))
            QFAIL(qPrintable(QStringLiteral("U+%1 -> %2 does not come back").arg(u, 4, 16).arg(g.toHex())));
    }
    // 127 ASCII, the euro sign, 21791 two-byte characters and 1894 user-defined codes
    QCOMPARE(mapped, 127 + 1 + 21791 + 1894);
    // A user-defined pair followed by two ordinary pairs is decoded in one pass, so the
    // private-use mapping also works in the middle of a string.
    QCOMPARE(Gbk::toUnicode(hex("f8dcbcd2c8cb")), QStringLiteral("\uE26F家人"));
}

// A lead byte with no usable trail byte becomes U+FFFD, and the byte after it is decoded on its
// own, so the blank in "b120" and the A in "ff41" survive. An unassigned but well-formed pair
// becomes one U+FFFD for both bytes.
void CardTest::gbkToUnicodeBrokenBytes_data()
{
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("text");
    QTest::newRow("lead byte at the end") << hex("41b1") << QStringLiteral("A\uFFFD");
    QTest::newRow("lead byte before a blank") << hex("b120") << QStringLiteral("\uFFFD ");
    QTest::newRow("byte FF") << hex("ff41")
                             << QStringLiteral("\uFFFD"
                                               "A");
    QTest::newRow("unassigned pair") << hex("d7fa41")
                                     << QStringLiteral("\uFFFD"
                                                       "A");
}

void CardTest::gbkToUnicodeBrokenBytes()
{
    QFETCH(QByteArray, gbk);
    QFETCH(QString, text);
    QCOMPARE(Gbk::toUnicode(gbk), text);
}

// Each field is written into 15 characters and read back, so padding is added on the way in and
// must be removed on the way out. Only blanks, NULs and control characters at the ends are
// trimmed; inner blanks and case are kept.
void CardTest::fieldTrimming_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("15-character name kept whole")
        << QStringLiteral("欧阳娜娜娜娜娜娜娜娜娜娜娜娜娜") << Gbk::fromUnicode(u"欧阳娜娜娜娜娜娜娜娜娜娜娜娜娜");
    QTest::newRow("trailing blanks") << QStringLiteral("李娜   ") << hex("c0eec4c8");
    QTest::newRow("blanks, NULs and controls at both ends")
        << QStringLiteral(" \t\u0000Wu  Li\u0000\n\u0001") << QByteArray("Wu  Li");
    QTest::newRow("case kept") << "aBc" << QByteArray("aBc");
    // The Thai letter becomes '?' on conversion, and that '?' is kept while the blank after it is
    // trimmed.
    QTest::newRow("unmappable is not trimmed") << QStringLiteral("\u0E01 ") << QByteArray("?");
    QTest::newRow("all blank") << "     " << QByteArray();
}

void CardTest::fieldTrimming()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, text);
    QByteArray block(CardText::TextBlockSize, '\0');
    // Writes the field at offset 0 with 15 characters, the width a 15-character name fills
    // exactly.
    CardText::encodeField(&block, 0, 15, field);
    QCOMPARE(CardText::decodeField(block, 0, 15), text);
}

// The kind is read from byte 248 alone: 'I' is Foreigner, 'J' is Permit, blank or zero is
// Resident, and any other byte, including lower-case letters, is Unsupported. Each newRow stores b
// as it is at that moment, so the later changes to b do not alter earlier rows.
void CardTest::cardKind_data()
{
    using K = CardText::Kind;
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<K>("kind");
    QByteArray b(256, ' ');
    QTest::newRow("blank") << b << K::Resident;
    QTest::newRow("zeros") << QByteArray(256, '\0') << K::Resident;
    b[248] = 0x49;
    b[249] = 0;
    QTest::newRow("I at 248") << b << K::Foreigner;
    b[249] = 0x30;
    QTest::newRow("I at 248, byte 249 not zero") << b << K::Foreigner;
    b[248] = 0x4A;
    QTest::newRow("J at 248, byte 249 not zero") << b << K::Permit;
    b[249] = 0;
    QTest::newRow("J at 248") << b << K::Permit;
    b[248] = 0x69;
    QTest::newRow("lower-case i") << b << K::Unsupported;
    b[248] = 0x6A;
    QTest::newRow("lower-case j") << b << K::Unsupported;
    b[248] = 0x4B;
    QTest::newRow("K") << b << K::Unsupported;
    b[248] = char(0xFF);
    QTest::newRow("byte FF") << b << K::Unsupported;
    // A letter at byte 249 with byte 248 zero is still Resident, which shows byte 249 is not read
    // for the kind.
    QByteArray shifted(256, '\0');
    shifted[249] = 0x49;
    QTest::newRow("I at 249") << shifted << K::Resident;
    shifted[249] = 0x4A;
    QTest::newRow("J at 249") << shifted << K::Resident;
    // A block shorter than 249 bytes counts as Resident even when it is full of 'I'.
    QTest::newRow("short block") << QByteArray(100, 0x49) << K::Resident;
}

void CardTest::cardKind()
{
    QFETCH(QByteArray, block);
    QFETCH(CardText::Kind, kind);
    QCOMPARE(CardText::kindOf(block), kind);
    // isForeignerCard must agree with kindOf: true for Foreigner only, false for Permit and
    // Unsupported as well.
    QCOMPARE(CardText::isForeignerCard(block), kind == CardText::Kind::Foreigner);
}

// "faulty" is the value Decode returns. The rows separate texts that are only left blank from real
// faults: an unlisted nation such as 57 or a sex of 9 gives an empty text with no fault, while
// nation letters, nation 00, an empty name or an empty end date is a fault.
void CardTest::residentCard_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("faulty");
    QTest::addColumn<QByteArray>("sexText");
    QTest::addColumn<QByteArray>("nationText");
    QTest::addColumn<QByteArray>("birthShown");
    QTest::addColumn<QByteArray>("end");

    const QByteArray han = hex("babad7e5");
    const QByteArray birth = Gbk::fromUnicode(u"1990年03月07日");
    Resident r;
    QTest::newRow("sound card") << r.block() << false << hex("c4d0") << han << birth << QByteArray("2035-05-20");
    Resident longTerm;
    longTerm.end = QStringLiteral("长期");
    QTest::newRow("long-term end") << longTerm.block() << false << hex("c4d0") << han << birth << hex("b3a4c6da");
    Resident woman;
    woman.sex = "2";
    woman.nation = "97";
    QTest::newRow("woman, nation 97") << woman.block() << false << hex("c5ae") << hex("c6e4cbfb") << birth
                                      << QByteArray("2035-05-20");
    Resident n57;
    n57.nation = "57";
    n57.sex = "9";
    QTest::newRow("nation 57 unlisted, sex 9")
        << n57.block() << false << QByteArray() << QByteArray() << birth << QByteArray("2035-05-20");
    Resident n60;
    n60.nation = "60";
    QTest::newRow("nation 60 with its user-defined bytes")
        << n60.block() << false << hex("c4d0") << hex("f8dcbcd2c8cb") << birth << QByteArray("2035-05-20");
    Resident letters;
    letters.nation = "AB";
    QTest::newRow("nation letters") << letters.block() << true << hex("c4d0") << QByteArray() << birth
                                    << QByteArray("2035-05-20");
    Resident zero;
    zero.nation = "00";
    QTest::newRow("nation 00") << zero.block() << true << hex("c4d0") << QByteArray() << birth
                               << QByteArray("2035-05-20");
    Resident noName;
    noName.name = "   ";
    QTest::newRow("empty name") << noName.block() << true << hex("c4d0") << han << birth << QByteArray("2035-05-20");
    Resident noBirth;
    noBirth.birth = "";
    noBirth.begin = "";
    // Empty birth and begin dates are no fault; the birth text then shows "--" in place of the
    // year, and the month and day parts are empty.
    QTest::newRow("empty dates pass as --")
        << noBirth.block() << false << hex("c4d0") << han << Gbk::fromUnicode(u"--年月日") << QByteArray("2035-05-20");
    Resident noEnd;
    noEnd.end = "";
    QTest::newRow("empty end") << noEnd.block() << true << hex("c4d0") << han << birth << QByteArray("--");
    Resident oddDate;
    oddDate.birth = "1990-3-7";
    // Birth is cut by position, not parsed: "1990-3-7" gives "1990", "-3" and "-7" from the slices
    // 0-3, 4-5 and 6-7.
    QTest::newRow("malformed birth cut as is") << oddDate.block() << false << hex("c4d0") << han
                                               << Gbk::fromUnicode(u"1990年-3月-7日") << QByteArray("2035-05-20");
}

void CardTest::residentCard()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, faulty);
    QFETCH(QByteArray, sexText);
    QFETCH(QByteArray, nationText);
    QFETCH(QByteArray, birthShown);
    QFETCH(QByteArray, end);
    // Fresh records for each row, so nothing left from another row can make a comparison pass.
    StrInfo info;
    ResidentCard::Texts texts;
    QCOMPARE(ResidentCard::Decode(block, &info, &texts), faulty);
    QCOMPARE(texts.sex, sexText);
    QCOMPARE(texts.nation, nationText);
    QCOMPARE(texts.birth, birthShown);
    QCOMPARE(info.end, end);
}

// Decode fills every card field but leaves newAddress as it was, here "old". Dates turn from
// YYYYMMDD into YYYY-MM-DD, e.g. 20150520 into 2015-05-20. This call also passes no Texts, so that
// argument may be left out.
void CardTest::residentCardKeepsNewAddress()
{
    StrInfo info;
    info.newAddress = "old";
    QVERIFY(!ResidentCard::Decode(Resident().block(), &info));
    QCOMPARE(info.name, hex("d5c5ceb0"));
    QCOMPARE(info.sex, QByteArray("1"));
    QCOMPARE(info.nation, QByteArray("01"));
    QCOMPARE(info.birth, QByteArray("1990-03-07"));
    QCOMPARE(Gbk::toUnicode(info.address), QStringLiteral("北京市东城区景山前街4号"));
    QCOMPARE(info.id, QByteArray("11010119900307002X"));
    QCOMPARE(Gbk::toUnicode(info.issuer), QStringLiteral("北京市公安局东城分局"));
    QCOMPARE(info.begin, QByteArray("2015-05-20"));
    QCOMPARE(info.newAddress, QByteArray("old"));
}

void CardTest::shortTextBlock()
{
    // a short read must not make the decoder run past the data
    StrInfo info;
    // The 60-byte block holds the whole name but only part of the address, and the later fields
    // are missing, so Decode reports a fault while still keeping what it could read.
    QVERIFY(ResidentCard::Decode(Resident().block().left(60), &info));
    QCOMPARE(Gbk::toUnicode(info.name), QStringLiteral("张伟"));
    QCOMPARE(Gbk::toUnicode(info.address), QStringLiteral("北京市东"));
    // Ten bytes do not reach the card type, which stays empty rather than being read from beyond
    // the data.
    QVERIFY(ForeignerCard::Decode(QByteArray(10, 'A')).cardType.isEmpty());
}

// Rows start from CardBlocks' default Permit and change one field. Unlike the resident card, an
// empty birth or begin date is a fault here, while an empty pass number and issue count are not.
void CardTest::permitCard_data()
{
    QTest::addColumn<CardBlocks::Permit>("permit");
    QTest::addColumn<bool>("faulty");
    QTest::addColumn<QString>("passNumber");
    QTest::addColumn<QString>("issueCount");

    const CardBlocks::Permit hongKong;
    QTest::newRow("Hong Kong") << hongKong << false << "H12345678"
                               << "01";
    CardBlocks::Permit macao;
    macao.number = "820000198506120034";
    macao.passNumber = "M87654321";
    macao.sex = "2";
    QTest::newRow("Macao") << macao << false << "M87654321"
                           << "01";
    CardBlocks::Permit taiwan;
    taiwan.number = "830000197801010046";
    taiwan.passNumber = "01234567";  // Taiwan passes carry eight digits
    taiwan.issueCount = "00";
    QTest::newRow("Taiwan, issue count 00") << taiwan << false << "01234567"
                                            << "00";
    CardBlocks::Permit noPass;
    noPass.passNumber.clear();
    noPass.issueCount.clear();
    QTest::newRow("empty pass number and count are no fault") << noPass << false << QString() << QString();
    CardBlocks::Permit noName;
    noName.name = "  ";
    QTest::newRow("empty name") << noName << true << "H12345678"
                                << "01";
    CardBlocks::Permit noNumber;
    noNumber.number.clear();
    QTest::newRow("empty number") << noNumber << true << "H12345678"
                                  << "01";
    // The resident card lets an empty birth or begin date pass; the permit does not.
    CardBlocks::Permit noBirth;
    noBirth.birth.clear();
    QTest::newRow("empty birth date") << noBirth << true << "H12345678"
                                      << "01";
    CardBlocks::Permit noBegin;
    noBegin.begin.clear();
    QTest::newRow("empty begin date") << noBegin << true << "H12345678"
                                      << "01";
    CardBlocks::Permit noEnd;
    noEnd.end.clear();
    QTest::newRow("empty end date") << noEnd << true << "H12345678"
                                    << "01";
    CardBlocks::Permit longTerm;
    longTerm.end = QStringLiteral("长期");
    QTest::newRow("long-term end") << longTerm << false << "H12345678"
                                   << "01";
}

void CardTest::permitCard()
{
    QFETCH(CardBlocks::Permit, permit);
    QFETCH(bool, faulty);
    QFETCH(QString, passNumber);
    QFETCH(QString, issueCount);
    // Nation values are planted first because a permit has no nation; Decode must clear them
    // rather than carry over the previous card's values.
    StrInfo info;
    info.nation = "01";  // the previous card's
    ResidentCard::Texts texts;
    texts.nation = "x";
    QCOMPARE(PermitCard::Decode(CardBlocks::permitBlock(permit), &info, &texts), faulty);
    QCOMPARE(Gbk::toUnicode(info.passNumber), passNumber);
    QCOMPARE(Gbk::toUnicode(info.issueCount), issueCount);
    QVERIFY(info.nation.isEmpty());
    QVERIFY(texts.nation.isEmpty());
    QCOMPARE(Gbk::toUnicode(info.name), permit.name.trimmed());
    QCOMPARE(Gbk::toUnicode(info.id), permit.number);
    QCOMPARE(Gbk::toUnicode(texts.sex), permit.sex == "1" ? QStringLiteral("男") : QStringLiteral("女"));
    if (!permit.birth.isEmpty()) {
        QCOMPARE(Gbk::toUnicode(texts.birth), QStringLiteral("%1年%2月%3日")
                                                  .arg(permit.birth.left(4), permit.birth.mid(4, 2),
                                                       permit.birth.mid(6, 2)));
    }
    // Expected end date: "长期" is kept as it is, an empty end becomes "--", and anything else is
    // sliced into YYYY-MM-DD.
    const QString end = permit.end == QStringLiteral("长期") || permit.end.isEmpty()
                            ? (permit.end.isEmpty() ? QStringLiteral("--") : permit.end)
                            : permit.end.left(4) + "-" + permit.end.mid(4, 2) + "-" + permit.end.mid(6, 2);
    QCOMPARE(Gbk::toUnicode(info.end), end);
}

// Decoding a resident card into a record that last held a permit must clear the pass number and
// issue count, so the permit's values never show with the resident card.
void CardTest::residentAfterPermitLosesPermitFields()
{
    StrInfo info;
    QVERIFY(!PermitCard::Decode(CardBlocks::permitBlock(), &info));
    QCOMPARE(info.passNumber, QByteArray("H12345678"));
    QVERIFY(!ResidentCard::Decode(Resident().block(), &info));
    QVERIFY(info.passNumber.isEmpty());
    QVERIFY(info.issueCount.isEmpty());
    QCOMPARE(info.nation, QByteArray("01"));
}

// Sex 1 and 2 get a bilingual text and any other value is shown raw; nationality is the library's
// name, "/" and the code; validity joins the dotted begin date with the dotted end date or "长期".
void CardTest::foreignerCard_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("nationality");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("sexText");
    QTest::addColumn<QString>("nationalityText");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<QString>("validity");
    QTest::newRow("man from CAN") << "1"
                                  << "CAN"
                                  << "20250524" << QStringLiteral("男/M") << QStringLiteral("加拿大/CAN")
                                  << "2025-05-24"
                                  << "2015.05.25-2025.05.24";
    QTest::newRow("woman, unknown code") << "2"
                                         << "XYZ"
                                         << "20250524" << QStringLiteral("女/F") << "/XYZ"
                                         << "2025-05-24"
                                         << "2015.05.25-2025.05.24";
    QTest::newRow("sex 9, long-term") << "9"
                                      << "CAN" << QStringLiteral("长期") << "9" << QStringLiteral("加拿大/CAN")
                                      << QStringLiteral("长期") << QStringLiteral("2015.05.25-长期");
    QTest::newRow("library leaves no zero") << "1"
                                            << "ZZZ"
                                            << "20250524" << QStringLiteral("男/M") << QString(256, 'Z') + "/ZZZ"
                                            << "2025-05-24"
                                            << "2015.05.25-2025.05.24";
}

void CardTest::foreignerCard()
{
    QFETCH(QString, sex);
    QFETCH(QString, nationality);
    QFETCH(QString, end);
    QFETCH(QString, sexText);
    QFETCH(QString, nationalityText);
    QFETCH(QString, endText);
    QFETCH(QString, validity);
    // Decode and DisplayTexts run in turn, so a row checks the whole path from raw block to shown
    // text.
    const ForeignerInfo f = ForeignerCard::Decode(foreignerBlock(sex, nationality, end));
    const ForeignerCard::Texts t = ForeignerCard::DisplayTexts(f, fakeChineseName);
    QCOMPARE(Gbk::toUnicode(t.sex), sexText);
    QCOMPARE(Gbk::toUnicode(t.nationality), nationalityText);
    QCOMPARE(Gbk::toUnicode(t.end), endText);
    QCOMPARE(Gbk::toUnicode(t.validity), validity);
    QCOMPARE(t.birth, QByteArray("1980.08.17"));
    QCOMPARE(t.birthIso, QByteArray("1980-08-17"));
    QCOMPARE(t.begin, QByteArray("2015-05-25"));
    QCOMPARE(Gbk::toUnicode(t.issuer), QStringLiteral("公安部/Ministry of Public Securty"));
}

// Decode keeps every field raw as stored, dates in YYYYMMDD included; only DisplayTexts formats
// them.
void CardTest::foreignerCardRecord()
{
    const ForeignerInfo f = ForeignerCard::Decode(foreignerBlock("1", "CAN", "20250524"));
    QCOMPARE(f.englishName, QByteArray("SMITH, JOHN ALBERT"));
    QCOMPARE(f.sex, QByteArray("1"));
    QCOMPARE(f.cardNumber, QByteArray("CAN110083080117"));
    QCOMPARE(f.nationality, QByteArray("CAN"));
    QCOMPARE(Gbk::toUnicode(f.chineseName), QStringLiteral("史密斯"));
    QCOMPARE(f.begin, QByteArray("20150525"));
    QCOMPARE(f.end, QByteArray("20250524"));
    QCOMPARE(f.birth, QByteArray("19800817"));
    QCOMPARE(f.cardVersion, QByteArray("01"));
    QCOMPARE(f.issuerCode, QByteArray("1100"));
    QCOMPARE(f.cardType, QByteArray("I"));
    // without the library the name part is empty
    QCOMPARE(ForeignerCard::DisplayTexts(f, {}).nationality, QByteArray("/CAN"));
}

// ComputeCardNumber returns either the number with its correct check character or a one-character
// code: "0" for a bad length, "1" for a non-digit among the first 17, "2" for an impossible date,
// "3" for a birth date outside the range.
void CardTest::checkText_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("computed");
    QTest::addColumn<QString>("text");
    const QString wrongCheck = QStringLiteral("----身份证检验码错误");
    QTest::newRow("sound, X") << QByteArray("11010119900307002X") << QByteArray("11010119900307002X") << "";
    QTest::newRow("sound, digit") << QByteArray("440305198512241235") << QByteArray("440305198512241235") << "";
    QTest::newRow("wrong check character")
        << QByteArray("440305198512241236") << QByteArray("440305198512241235") << wrongCheck;
    // The computed number carries an upper-case X, so a lower-case x on the card does not match
    // and counts as a wrong check character.
    QTest::newRow("lower-case x") << QByteArray("11010119900307002x") << QByteArray("11010119900307002X") << wrongCheck;
    // A 15-character number gets "19" inserted after the six-digit region and a check character
    // added: 110101900307003 becomes 110101199003070038.
    QTest::newRow("15 characters") << QByteArray("110101900307003") << QByteArray("110101199003070038") << wrongCheck;
    QTest::newRow("17 characters") << QByteArray("11010119900307003") << QByteArray("110101199003070038") << wrongCheck;
    QTest::newRow("16 characters") << QByteArray("1101011990030700") << QByteArray("0")
                                   << QStringLiteral("----身份证号码格式错");
    QTest::newRow("empty") << QByteArray() << QByteArray("0") << QStringLiteral("----身份证号码格式错");
    QTest::newRow("30 February") << QByteArray("110101200102300014") << QByteArray("2")
                                 << QStringLiteral("----身份证号码时间错");
    QTest::newRow("letter in the date") << QByteArray("1101011990A3070038") << QByteArray("2")
                                        << QStringLiteral("----身份证号码时间错");
    QTest::newRow("born tomorrow") << QByteArray("110101202612120015") << QByteArray("3")
                                   << QStringLiteral("----身份证号码出生日期有错误");
    QTest::newRow("born today") << QByteArray("11010120261211001X") << QByteArray("11010120261211001X") << "";
    // 1900-01-01 itself is refused and 1900-01-02 is accepted, so the earliest birth date allowed
    // is the day after.
    QTest::newRow("born 1900-01-01") << QByteArray("110101190001010014") << QByteArray("3")
                                     << QStringLiteral("----身份证号码出生日期有错误");
    QTest::newRow("born 1900-01-02") << QByteArray("11010119000102001X") << QByteArray("11010119000102001X") << "";
    QTest::newRow("letter among the first 17")
        << QByteArray("11A10119900307002X") << QByteArray("1") << QStringLiteral("----身份证号码校验码计算出错");
    QTest::newRow("letter in the sequence")
        << QByteArray("1101011990030700AX") << QByteArray("1") << QStringLiteral("----身份证号码校验码计算出错");
}

void CardTest::checkText()
{
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, computed);
    QFETCH(QString, text);
    QCOMPARE(CardNumber::ComputeCardNumber(number), computed);
    QCOMPARE(Gbk::toUnicode(CardNumber::CardNumberCheckText(number)), text);
}

// The region is built from the first six digits at province, city and county level. A level whose
// name is "市辖区" or "县" is left out, county code 81 goes straight from province to county, and an
// unknown county keeps only the province.
void CardTest::region_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QString>("region");
    QTest::newRow("district under 市辖区") << QByteArray("11010119900307002X") << QStringLiteral("北京市东城区");
    QTest::newRow("province, city, county") << QByteArray("440305198512241235") << QStringLiteral("广东省深圳市南山区");
    QTest::newRow("province alone for 00 00") << QByteArray("110000198001010019") << QStringLiteral("北京市");
    QTest::newRow("city level for 00") << QByteArray("440300198001010011") << QStringLiteral("广东省深圳市");
    QTest::newRow("81 skips the city") << QByteArray("420981198001010019") << QStringLiteral("湖北省应城市");
    QTest::newRow("81, county unknown") << QByteArray("420081198001010019") << QStringLiteral("湖北省");
    QTest::newRow("m 00, p not 0 skips the city") << QByteArray("110001198001010015") << QStringLiteral("北京市");
    QTest::newRow("county 县 city dropped") << QByteArray("130121198001010019") << QStringLiteral("河北省井陉县");
    QTest::newRow("city 县 missing county") << QByteArray("130201198001010019") << QStringLiteral("河北省");
    // 440399 has a known city 440300 but no county 440399, and the expected text is the province
    // alone, not the province and the city.
    QTest::newRow("unknown county") << QByteArray("440399198001010019") << QStringLiteral("广东省");
    // An unknown province gives an empty text, as does a number too short or not made of digits
    // where the code is read.
    QTest::newRow("unknown codes") << QByteArray("990101198001010019") << QString();
    QTest::newRow("non-digit in 3 to 6") << QByteArray("1101A1198001010019") << QString();
    QTest::newRow("short number") << QByteArray("1101") << QString();
}

void CardTest::region()
{
    QFETCH(QByteArray, number);
    QFETCH(QString, region);
    QCOMPARE(Gbk::toUnicode(CardNumber::RegionOfFirstRegistration(number, regionTable())), region);
}

// The stored text is trimmed of blanks and read as hex pairs, a lone last digit being dropped,
// then each byte is XORed with the key of its code.
void CardTest::regionNameUnscrambling_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("name");
    // key of 110000 is 0x30: "北京市" b1b1 bea9 cad0
    QTest::newRow("plain") << QByteArray("110000") << QByteArray("81818E99FAE0") << hex("b1b1bea9cad0");
    QTest::newRow("blanks and an odd last digit")
        << QByteArray("110000") << QByteArray("  81818E99FAE07  ") << hex("b1b1bea9cad0");
    // A lower-case letter has 55 taken off like an upper-case one: 'a' gives 42, so "a1" is 42 *
    // 16 + 1 = 673, whose low byte is 161 (0xA1); key 0 for code 000000 leaves it as A1.
    QTest::newRow("lower-case letters count from 55") << QByteArray("000000") << QByteArray("a1") << hex("a1");
    // A code that is not a number gives an empty name rather than one unscrambled with a wrong
    // key.
    QTest::newRow("code not a number") << QByteArray("11A000") << QByteArray("8181") << QByteArray();
}

void CardTest::regionNameUnscrambling()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, name);
    QCOMPARE(CardNumber::DecodeRegionName(code, stored), name);
}

void CardTest::regionAndCheckText()
{
    // An empty number gives an empty text, not the format error that a 16-character number gets
    // below.
    QVERIFY(CardNumber::RegionAndCheckText("", regionTable()).isEmpty());
    QCOMPARE(Gbk::toUnicode(CardNumber::RegionAndCheckText("440305198512241236", regionTable())),
             QStringLiteral("广东省深圳市南山区----身份证检验码错误"));
    // without a table the check still shows
    QCOMPARE(Gbk::toUnicode(CardNumber::RegionAndCheckText("1101011990030700", {})),
             QStringLiteral("----身份证号码格式错"));
}

// The file is 256 bytes of text, 1024 of photo and then the fingerprint records: 256 + 1024 + 2 *
// 512 = 2304.
void CardTest::cardFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("card.id2");
    CardFile::Contents c{Resident().block(), QByteArray(1024, 'p'),
                         CardFile::makeFingerprintRecord(11, 80) + CardFile::makeFingerprintRecord(16, 70)};
    QVERIFY(CardFile::write(path, c));
    QCOMPARE(QFileInfo(path).size(), 2304);
    CardFile::Contents back;
    QString error;
    QVERIFY2(CardFile::read(path, &back, &error), qPrintable(error));
    QCOMPARE(back.text, c.text);
    QCOMPARE(back.photo, c.photo);
    QCOMPARE(back.fingerprint, c.fingerprint);
    // Record 1 is the second record written, so its finger byte must be 16, not the 11 of record
    // 0.
    QCOMPARE(int(CardFile::fingerprintRecord(back.fingerprint, 1)[CardFile::FingerOffset]), 16);

    // text and photo keep their sizes whatever is given
    CardFile::Contents small{"abc", {}, {}};
    // compose pads "abc" to the text size and the empty photo to its size: 256 + 1024 = 1280, with
    // no fingerprint bytes.
    QCOMPARE(CardFile::compose(small).size(), 1280);
}

void CardTest::cardFileTooShort()
{
    CardFile::Contents c;
    QString error;
    // 1279 bytes is one short of text plus photo, so parsing fails, and the error names the size
    // it found.
    QVERIFY(!CardFile::parse(QByteArray(1279, '\0'), &c, &error));
    QVERIFY(error.contains("1279"));
    QVERIFY(!CardFile::read("/nonexistent/card.id2", &c, &error));
    // With 1281 bytes, the one byte after text and photo is kept as the fingerprint part.
    QVERIFY(CardFile::parse(QByteArray(1281, '\0'), &c));
    QCOMPARE(c.fingerprint.size(), 1); // a reported length of 1 is kept
}

void CardTest::cardFileOverwritesLongerFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("card.id2");
    // The second write has no fingerprint and must still leave a shorter file, or the 1024 'f'
    // bytes of the first write would be read back as a fingerprint.
    QVERIFY(CardFile::write(path, {{}, {}, QByteArray(1024, 'f')}));
    QVERIFY(CardFile::write(path, {{}, {}, {}}));
    CardFile::Contents back;
    QVERIFY(CardFile::read(path, &back));
    QVERIFY(back.fingerprint.isEmpty());
}

void CardTest::fingerprintRecordLayout()
{
    // A record is 512 bytes with 'C' at byte 0, the finger number at byte 5 and the second
    // argument at byte 6.
    const QByteArray a = CardFile::makeFingerprintRecord(17, 65);
    QCOMPARE(a.size(), 512);
    QCOMPARE(a[0], 'C');
    QCOMPARE(int(a[5]), 17);
    QCOMPARE(int(a[6]), 65);
    QVERIFY(CardFile::recordPresent(a));
    // The bytes from 7 on depend only on the finger: the same finger with a different byte 6 gives
    // the same pattern, and another finger gives a different one.
    QCOMPARE(CardFile::makeFingerprintRecord(17, 30).mid(7), a.mid(7)); // the same finger, the same pattern
    QVERIFY(CardFile::makeFingerprintRecord(12, 65).mid(7) != a.mid(7));
    // Neither record 0 of a one-byte fingerprint nor record 1 of a single record counts as
    // present.
    QVERIFY(!CardFile::recordPresent(CardFile::fingerprintRecord(QByteArray(1, '\0'), 0)));
    QVERIFY(!CardFile::recordPresent(CardFile::fingerprintRecord(a, 1)));
}

// A GUI-less main is enough here, since these tests create no widgets and need no window system.
QTEST_GUILESS_MAIN(CardTest)
#include "CardTest.moc"
