// The card as shown and what the store, the fill and the card service take from it: every one of
// them sends exactly the shown texts, for both kinds of card. No widgets.
#include "ShownCard.h"
#include "CardBlocks.h"
#include "CardRecordOf.h"
#include "CardSnapshotOf.h"
#include "FillSourcesOf.h"
#include "Gbk.h"

#include <QtTest>

#include <cstring>

namespace {
// Turns GBK bytes back into a QString so that every row compares Unicode texts. The byte fields of
// ShownCard, CardRecordInput and FillSources all pass through it.
QString text(const QByteArray& gbk)
{
    return Gbk::toUnicode(gbk);
}

// Builds the resident card by encoding a block with CardBlocks and decoding it again with
// ResidentCard::Decode, so the shown texts are the decoder's output. Only name, sex code "2" and
// nation code "03" are set here; every other field comes from CardBlocks::Resident's defaults.
ShownCard residentCard()
{
    CardBlocks::Resident r;
    r.name = QStringLiteral("欧阳娜娜");
    r.sex = QStringLiteral("2");
    r.nation = QStringLiteral("03");
    StrInfo info;
    ResidentCard::Texts texts;
    ResidentCard::Decode(CardBlocks::residentBlock(r), &info, &texts);
    // The region is handed in as GBK bytes instead of being looked up, so the "resident region"
    // row expects exactly this text.
    ShownCard card = ShownCard::ofResident(info, texts, Gbk::fromUnicode(QStringLiteral("北京市东城区")));
    // Read later, in the follow-up.
    card.newAddress = QStringLiteral("北京市西城区西长安街1号");
    return card;
}

// Decodes the default permit block with nothing set. The pass number, issue count and birth that
// the rows expect all come from CardBlocks::permitBlock.
ShownCard permitCard()
{
    StrInfo info;
    ResidentCard::Texts texts;
    // PermitCard::Decode fills the same StrInfo and ResidentCard::Texts as the resident decoder,
    // which is why ofPermit takes the same kinds of argument as ofResident.
    PermitCard::Decode(CardBlocks::permitBlock(), &info, &texts);
    return ShownCard::ofPermit(info, texts, Gbk::fromUnicode(QStringLiteral("香港特别行政区")));
}

// Decodes the default foreigner block and builds its display texts with a nationality callback.
// The callback ignores the code it is given and always writes the same name, so the nationality
// row expects that name joined with the code from the block.
ShownCard foreignerCard()
{
    const ForeignerInfo info = ForeignerCard::Decode(CardBlocks::foreignerBlock());
    // The callback copies the name together with its terminating zero byte (size + 1), which
    // QByteArray keeps after its data, and returns 0.
    const auto canada = [](const char*, char* name) {
        const QByteArray n = Gbk::fromUnicode(QStringLiteral("加拿大"));
        std::memcpy(name, n.constData(), size_t(n.size()) + 1);
        return 0;
    };
    return ShownCard::ofForeigner(info, ForeignerCard::DisplayTexts(info, canada));
}
} // namespace

// Three data-driven checks: the decoded card as shown, what each consumer takes from it, and what
// clear() leaves. In each pair the _data slot builds every row and the plain slot only compares,
// so a failure names its row.
class ShownCardTest : public QObject {
    Q_OBJECT

private slots:
    void decodedCardShown_data();
    void decodedCardShown();
    void consumersTakeTheShownTexts_data();
    void consumersTakeTheShownTexts();
    void clearing_data();
    void clearing();
};

// Some rows join several fields with '|' so that one row proves two views carry the same text.
// Some concatenate fields that must all be empty, since the sum is empty only when every part is.
void ShownCardTest::decodedCardShown_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    const ShownCard r = residentCard();
    // Kind is an enum, so both sides go through int and QString::number to fit the QString
    // columns.
    QTest::newRow("resident kind") << QString::number(int(r.kind)) << QString::number(int(ShownCard::Kind::Resident));
    // The codes set in residentCard come out as texts: sex "2" as 女, nation "03" as 回族.
    QTest::newRow("resident sex") << r.sex << QStringLiteral("女");
    QTest::newRow("resident nation") << r.nation << QStringLiteral("回族");
    QTest::newRow("resident birth") << r.birth << QStringLiteral("1990年03月07日");
    QTest::newRow("resident birth date") << text(r.birthDate) << QStringLiteral("1990-03-07");
    QTest::newRow("resident region") << r.region << QStringLiteral("北京市东城区");
    // A resident card leaves every field of the foreigner's view empty.
    QTest::newRow("resident has no foreigner's view") << r.chineseName + r.nationality + r.foreignerNumber << QString();
    const ShownCard p = permitCard();
    QTest::newRow("permit kind") << QString::number(int(p.kind)) << QString::number(int(ShownCard::Kind::Permit));
    // kindCode() gives "J" for a permit, while the "resident has no permit fields" row shows it is
    // empty for a resident card.
    QTest::newRow("permit kind code") << p.kindCode() << QStringLiteral("J");
    QTest::newRow("permit has no nation") << p.nation << QString();
    QTest::newRow("permit pass number and count") << p.passNumber + u'|' + p.issueCount
                                                  << QStringLiteral("H12345678|01");
    QTest::newRow("permit region") << p.region << QStringLiteral("香港特别行政区");
    QTest::newRow("permit birth") << p.birth + u'|' + text(p.birthDate) << QStringLiteral("1990年03月07日|1990-03-07");
    QTest::newRow("resident has no permit fields") << r.passNumber + r.issueCount + r.kindCode() << QString();
    const ShownCard f = foreignerCard();
    QTest::newRow("foreigner kind code") << f.kindCode() << QStringLiteral("I");
    QTest::newRow("foreigner kind") << QString::number(int(f.kind)) << QString::number(int(ShownCard::Kind::Foreigner));
    // On a foreigner's card the common fields and the foreigner's view fields hold the same text,
    // so a consumer reading either one gets the same value.
    QTest::newRow("foreigner name in both views") << f.name + u'|' + f.chineseName << QStringLiteral("史密斯|史密斯");
    QTest::newRow("foreigner sex in both views") << f.sex + u'|' + f.foreignerSex << QStringLiteral("女/F|女/F");
    QTest::newRow("foreigner number in both views")
        << f.number + u'|' + f.foreignerNumber << QStringLiteral("CAN110090030101|CAN110090030101");
    QTest::newRow("foreigner birth") << f.foreignerBirth << QStringLiteral("1980.01.15");
    QTest::newRow("foreigner birth date") << text(f.birthDate) << QStringLiteral("1980-01-15");
    // As the expectation shows, validity joins begin and end with dots in place of dashes and
    // keeps the long-term word unchanged: 2015-05-25 and 长期 give 2015.05.25-长期.
    QTest::newRow("foreigner validity") << f.begin + u'|' + f.end + u'|' + f.validity
                                        << QStringLiteral("2015-05-25|长期|2015.05.25-长期");
    QTest::newRow("foreigner nationality") << f.nationality << QStringLiteral("加拿大/CAN");
    // Both issuer fields are checked against ForeignerCard::IssuerText() rather than a literal, so
    // the row follows that function.
    QTest::newRow("foreigner issuer in both views")
        << f.issuer + u'|' + f.foreignerIssuer
        << text(ForeignerCard::IssuerText()) + u'|' + text(ForeignerCard::IssuerText());
    // A foreigner's card carries no region, address or nation.
    QTest::newRow("foreigner has no region") << f.region + f.address + f.nation << QString();
}

void ShownCardTest::decodedCardShown()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

// Passes each kind of card through CardRecordOf (the store), FillSourcesOf (the fill) and
// CardSnapshotOf (the card service). Each taken field is paired with the shown field it must
// equal.
void ShownCardTest::consumersTakeTheShownTexts_data()
{
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("shown");

    const ShownCard r = residentCard();
    // The record and fill structs hold GBK bytes and go back through text(). The snapshot already
    // holds QStrings and is compared as it stands.
    const CardRecordInput rr = CardRecordOf(r);
    const FillSources rf = FillSourcesOf(r);
    const CardSnapshot rs = CardSnapshotOf(r);
    // A local table of row name, taken text and shown text, so adding a check is one line in the
    // initializer.
    const struct {
        const char* row;
        QString taken, shown;
    } resident[] = {
        {"resident stored number", text(rr.idCardNum), r.number},
        {"resident stored name", text(rr.name), r.name},
        {"resident stored sex", text(rr.sex), r.sex},
        {"resident stored nation", text(rr.folk), r.nation},
        {"resident stored birth date", text(rr.birthDay), text(r.birthDate)},
        {"resident stored address", text(rr.address), r.address},
        {"resident stored newest address", text(rr.newAddress), r.newAddress},
        {"resident stored issuer", text(rr.issueOrgan), r.issuer},
        {"resident stored validity", text(rr.availabilityBegin) + u'|' + text(rr.availabilityEnd),
         r.begin + u'|' + r.end},
        {"resident stores no foreigner's fields", text(rr.englishName + rr.nation), QString()},
        {"resident filled name", text(rf.esName), r.name},
        {"resident filled nation", text(rf.esFolk), r.nation},
        {"resident filled address", text(rf.esAddr), r.address},
        {"resident filled newest address", text(rf.esNewAddr), r.newAddress},
        {"resident filled birth date", text(rf.strInfoBirth), text(r.birthDate)},
        {"resident filled kind", QString::number(int(FillKindOf(r))), QString::number(int(CardKind::Resident))},
        {"resident sent name", rs.name, r.name},
        {"resident sent birth", rs.birth + u'|' + rs.birthDate, r.birth + u'|' + text(r.birthDate)},
        {"resident sent region", rs.region, r.region},
        {"resident sent addresses", rs.address + u'|' + rs.newAddress, r.address + u'|' + r.newAddress},
        {"resident sent no foreigner's fields", rs.englishName + rs.nationality + rs.validity, QString()},
    };
    for (const auto& row : resident)
        QTest::newRow(row.row) << row.taken << row.shown;

    // For a permit, the store keeps kind "J", the pass number and the issue count. The fill treats
    // it as a resident card with an empty nation. The snapshot flags it as a permit and not a
    // foreigner.
    const ShownCard p = permitCard();
    const CardRecordInput pr = CardRecordOf(p);
    const FillSources pf = FillSourcesOf(p);
    const CardSnapshot ps = CardSnapshotOf(p);
    const struct {
        const char* row;
        QString taken, shown;
    } permit[] = {
        {"permit stored number", text(pr.idCardNum), p.number},
        {"permit stored kind", text(pr.cardType), QStringLiteral("J")},
        {"permit stored pass number and count", text(pr.passNum) + u'|' + text(pr.issueCount),
         p.passNumber + u'|' + p.issueCount},
        {"permit stored without nation", text(pr.folk), QString()},
        {"permit stored address", text(pr.address), p.address},
        {"permit stores no foreigner's fields", text(pr.englishName + pr.nation), QString()},
        {"permit filled as resident card", QString::number(int(FillKindOf(p))), QString::number(int(CardKind::Resident))},
        {"permit filled nation empty", text(pf.esFolk), QString()},
        {"permit filled number", text(pf.esID), p.number},
        {"permit filled birth date", text(pf.strInfoBirth), text(p.birthDate)},
        {"permit sent kind", ps.permit && !ps.foreigner ? QStringLiteral("permit") : QString(), QStringLiteral("permit")},
        {"permit sent pass number and count", ps.passNumber + u'|' + ps.issueCount, p.passNumber + u'|' + p.issueCount},
        {"permit sent region", ps.region, p.region},
    };
    for (const auto& row : permit)
        QTest::newRow(row.row) << row.taken << row.shown;
    // These resident rows sit after the permit loop as the counterpart of the permit rows: the
    // resident record stores no kind code, pass number or issue count.
    QTest::newRow("resident stored kind") << text(rr.cardType) << QString();
    QTest::newRow("resident stores no permit fields") << text(rr.passNum + rr.issueCount) << QString();

    // For a foreigner, every consumer takes the foreigner's view fields (foreignerNumber,
    // chineseName, foreignerIssuer, foreignerSex, foreignerBirth). The stored nation field carries
    // the nationality text.
    const ShownCard f = foreignerCard();
    const CardRecordInput fr = CardRecordOf(f);
    const FillSources ff = FillSourcesOf(f);
    const CardSnapshot fs = CardSnapshotOf(f);
    const struct {
        const char* row;
        QString taken, shown;
    } foreigner[] = {
        {"foreigner stored number", text(fr.idCardNum), f.foreignerNumber},
        {"foreigner stored name", text(fr.name), f.chineseName},
        {"foreigner stored English name", text(fr.englishName), f.englishName},
        {"foreigner stored nationality", text(fr.nation), f.nationality},
        {"foreigner stored birth date", text(fr.birthDay), text(f.birthDate)},
        {"foreigner stored validity", text(fr.availabilityBegin) + u'|' + text(fr.availabilityEnd),
         f.begin + u'|' + f.end},
        {"foreigner stored issuer", text(fr.issueOrgan), f.foreignerIssuer},
        {"foreigner stored kind", text(fr.cardType), QStringLiteral("I")},
        {"foreigner filled English name", text(ff.lblFenglishName), f.englishName},
        {"foreigner filled sex", text(ff.lblFSex), f.foreignerSex},
        {"foreigner filled birth", text(ff.lblFBirth), f.foreignerBirth},
        {"foreigner filled number", text(ff.lblFCardNo), f.foreignerNumber},
        {"foreigner filled issuer", text(ff.lblFissueOrg), f.foreignerIssuer},
        {"foreigner filled kind", QString::number(int(FillKindOf(f))), QString::number(int(CardKind::Foreigner))},
        {"foreigner sent name", fs.name, f.chineseName},
        {"foreigner sent birth", fs.birth + u'|' + fs.birthDate, f.foreignerBirth + u'|' + text(f.birthDate)},
        {"foreigner sent nationality", fs.nationality, f.nationality},
        {"foreigner sent validity", fs.validity + u'|' + fs.validFrom + u'|' + fs.validTo,
         f.validity + u'|' + f.begin + u'|' + f.end},
        {"foreigner sent no resident fields", fs.nation + fs.address + fs.newAddress + fs.region, QString()},
    };
    for (const auto& row : foreigner)
        QTest::newRow(row.row) << row.taken << row.shown;
}

void ShownCardTest::consumersTakeTheShownTexts()
{
    QFETCH(QString, taken);
    QFETCH(QString, shown);
    QCOMPARE(taken, shown);
}

// clear(foreignerToo): when the flag is false the foreigner's view is kept, and when it is true
// the card is emptied apart from its kind. The resident card is only tried with false.
void ShownCardTest::clearing_data()
{
    QTest::addColumn<bool>("foreigner");
    QTest::addColumn<bool>("foreignerToo");
    QTest::addColumn<bool>("foreignerViewKept");
    QTest::newRow("resident, partial") << false << false << true;
    QTest::newRow("foreigner, partial") << true << false << true;
    QTest::newRow("foreigner, whole") << true << true << false;
}

void ShownCardTest::clearing()
{
    QFETCH(bool, foreigner);
    QFETCH(bool, foreignerToo);
    QFETCH(bool, foreignerViewKept);
    // before is kept as an untouched copy so kind and the foreigner's view can be compared after
    // the clear.
    const ShownCard before = foreigner ? foreignerCard() : residentCard();
    ShownCard card = before;
    card.clear(foreignerToo);
    // The view stays; the resident fields, the region and the birth date go.
    QCOMPARE(card.kind, before.kind);
    for (const QString& field : {card.name, card.sex, card.nation, card.birth, card.address, card.newAddress,
                                 card.number, card.issuer, card.begin, card.end, card.region})
        QVERIFY(field.isEmpty());
    QVERIFY(card.birthDate.isEmpty());
    // The three view fields are compared together. On a resident card they are empty before and
    // after, so they count as kept. After a whole clear they differ from the non-empty texts
    // foreignerCard gave them.
    QCOMPARE(card.chineseName == before.chineseName && card.foreignerIssuer == before.foreignerIssuer &&
                 card.nationality == before.nationality,
             foreignerViewKept);
    // A whole clear must leave the card equal to a default ShownCard with only kind restored,
    // which relies on ShownCard's operator==.
    if (!foreignerViewKept) {
        ShownCard empty;
        empty.kind = before.kind;
        QCOMPARE(card, empty);
    }
    // Nothing shown is stored, filled or sent after a whole clear.
    if (foreignerToo) {
        // After a whole clear, neither the store nor the fill receives the foreigner's number or
        // English name.
        QVERIFY(CardRecordOf(card).idCardNum.isEmpty() && CardRecordOf(card).englishName.isEmpty());
        QVERIFY(FillSourcesOf(card).lblFCardNo.isEmpty());
    }
}

// Runs the tests under a QCoreApplication, so no widgets or display are needed.
QTEST_GUILESS_MAIN(ShownCardTest)
#include "ShownCardTest.moc"
