/*
 * Puts one holder's latest check into a loaded report template, and for masked output rewrites
 * pages that were already prepared with that holder. fillHolder first resets the report to its
 * loaded pages. It then writes texts into named objects through SetMemoText and setAddresses,
 * decodes the photo, draws the card faces on the CardPictures it was given and hands the rendered
 * faces to the picture objects. maskPreparedPages repeats the number, address and card-face steps
 * with the masked record on a temporary Report built over the given pages. A name the template
 * lacks is skipped without a message.
 */
#include "ReportFill.h"

#include "CardPictures.h"
#include "PersonalMask.h"
#include "PhotoBlob.h"
#include "Report.h"

#include <QDate>
#include <QFontDatabase>

QStringList SplitAddressChunks(const QString& text)
{
    // Counted in code points: going through toUcs4 keeps a character outside the BMP, which is a
    // surrogate pair in QString, from being split between two chunks.
    constexpr qsizetype Chunk = 22;
    const QList<uint> chars = text.toUcs4();
    QStringList chunks;
    // A 50-character address gives chunks of 22, 22 and 6; an empty one gives no chunk, so the
    // loop never runs.
    for (qsizetype at = 0; at < chars.size(); at += Chunk)
        chunks.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + at,
                                        qMin(Chunk, chars.size() - at)));
    return chunks;
}

// Missing object: nothing happens. Through setText an empty text leaves no lines at all, and a
// text holding newlines becomes several lines.
void SetMemoText(Report& report, const QString& name, const QString& text)
{
    if (ReportObject* o = report.FindObject(name))
        o->setText(text);
}

namespace {
void setAddresses(Report& report, const HolderRecord& r)
{
    // Both address objects lose their template lines and get one line per 22-character chunk, so
    // an empty address leaves its object empty.
    for (const auto& [name, text] : {std::pair{"Text_Addr", r.address}, std::pair{"Text_NewAddr", r.newAddress}}) {
        if (ReportObject* o = report.FindObject(QLatin1String(name))) {
            o->clearLines();
            for (const QString& chunk : SplitAddressChunks(text))
                o->addLine(chunk);
        }
    }
}

// Takes whatever CardPictures last drew, so it must run after pictures.draw, or the faces of an
// earlier holder would show.
void setCardFaces(Report& report, const CardPictures& pictures)
{
    if (ReportObject* o = report.FindObject(QStringLiteral("Picture_Front")))
        o->setPicture(pictures.bgImage_Front());
    if (ReportObject* o = report.FindObject(QStringLiteral("Picture_Back")))
        o->setPicture(pictures.bgImage_Back());
}
}  // namespace

namespace ReportFill {

bool readLatestCheck(const RecordSource& records, const QString& cardNum, HolderRecord* record, QString* error)
{
    return records.latestCheck(cardNum, record, error);
}

CardFaceTexts cardFaceTexts(const HolderRecord& r)
{
    // Tries the first 10 characters as "1990-03-07" and, failing that, the first 8 as "19900307";
    // both give year 1990, month 3, day 7.
    QDate birth = QDate::fromString(r.birthDay.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!birth.isValid())
        birth = QDate::fromString(r.birthDay.left(8), QStringLiteral("yyyyMMdd"));
    // When neither form parses, year, month and day become empty strings rather than zeros;
    // QString::number gives "3", not "03".
    auto part = [&](int v) { return birth.isValid() ? QString::number(v) : QString(); };
    QString validity = r.availabilityBegin + u',' + r.availabilityEnd;
    // The order of the replacements matters: "2015-01-02,2035-01-02" becomes
    // "2015.01.02,2035.01.02" and then "2015.01.02-2035.01.02"; turning the comma into a hyphen
    // first would have that hyphen turned into a dot as well.
    validity.replace(u'-', u'.').replace(u',', u'-');
    // Positional initialisation, so this order must follow the member order of CardFaceTexts.
    return {r.name,    r.sex,        r.folk,   part(birth.year()), part(birth.month()), part(birth.day()), r.address,
            r.cardNum, r.issueOrgan, validity, r.cardType,         r.passNum,           r.issueCount};
}

QImage photoFromBlob(const QByteArray& blob)
{
    PhotoBlob::Kind kind = PhotoBlob::Kind::None;
    const QImage image = PhotoBlob::decode(blob, &kind);
    // Only a decoded JPEG is converted to RGB888; a BMP comes back as decoded, and no photo stays
    // a null image.
    return kind == PhotoBlob::Kind::Jpeg && !image.isNull() ? image.convertToFormat(QImage::Format_RGB888) : image;
}

void fillHolder(Report& report, const HolderRecord& r, CardPictures& pictures, const QString& rareFont)
{
    // Every preparation starts from the template's own texts: Text_LastTime gets exactly one time
    // line after its caption, and a field left empty never shows the previous holder.
    report.setPages(report.loadedPages());

    // The rare font is applied only when it is installed, and because the pages were just reset,
    // no font from an earlier call stays behind.
    if (!rareFont.isEmpty() && QFontDatabase::hasFamily(rareFont)) {
        for (const char* name : {"Text_Name", "Text_Folk", "Text_Addr", "Text_NewAddr", "Text_IssueOrgan"}) {
            if (ReportObject* o = report.FindObject(QLatin1String(name)))
                o->fontName = rareFont;
        }
    }
    if (ReportObject* o = report.FindObject(QStringLiteral("Text_LastTime")))
        o->addLine(r.cardTime);
    SetMemoText(report, QStringLiteral("Text_Name"), r.name);
    SetMemoText(report, QStringLiteral("Text_Sex"), r.sex);
    SetMemoText(report, QStringLiteral("Text_Folk"), r.folk);
    // Memo3 and Memo6 show a fixed caption followed by the device number and the check time.
    SetMemoText(report, QStringLiteral("Memo3"), QStringLiteral("验证设备:") + r.controlNum);
    SetMemoText(report, QStringLiteral("Memo6"), QStringLiteral("验证时间:") + r.cardTime);
    SetMemoText(report, QStringLiteral("Text_BirthDay"), r.birthDay);
    setAddresses(report, r);
    SetMemoText(report, QStringLiteral("Text_Num"), r.cardNum);
    SetMemoText(report, QStringLiteral("Text_IssueOrgan"), r.issueOrgan);
    SetMemoText(report, QStringLiteral("Text_IssueDate"), r.availabilityBegin);
    SetMemoText(report, QStringLiteral("Text_Availability"), r.availabilityEnd);

    // The one decoded photo feeds both the drawn card faces and the Picture_Head object.
    const QImage photo = photoFromBlob(r.photo);
    pictures.draw(photo, cardFaceTexts(r));
    if (ReportObject* o = report.FindObject(QStringLiteral("Picture_Head")))
        o->setPicture(photo);
    setCardFaces(report, pictures);
}

HolderRecord maskedRecord(const HolderRecord& record)
{
    // A copy in which only the card number and the two addresses change; the photo and all other
    // fields stay as they were.
    HolderRecord masked = record;
    masked.cardNum = PersonalMask::cardNumber(record.cardNum);
    masked.address = PersonalMask::address(record.address);
    masked.newAddress = PersonalMask::address(record.newAddress);
    return masked;
}

void maskPreparedPages(QList<ReportPage>& pages, const HolderRecord& record)
{
    const HolderRecord masked = maskedRecord(record);
    // The same first-object-of-the-name lookup as the fill, so exactly the filled objects change.
    Report report;
    report.setPages(pages);
    SetMemoText(report, QStringLiteral("Text_Num"), masked.cardNum);
    setAddresses(report, masked);
    CardPictures pictures;
    // Drawn on a fresh local CardPictures, so the faces of any other instance are left as they
    // are.
    pictures.draw(photoFromBlob(masked.photo), cardFaceTexts(masked));
    setCardFaces(report, pictures);
    // The temporary report's pages, with only those objects changed, replace the caller's list.
    pages = report.pages();
}

}  // namespace ReportFill
