/*
 * Decodes the resident card's text block into StrInfo and provides the GBK lookups it needs:
 * nation names by code, the sex text, and the shown birth date. Decode reads each field, joins the
 * dates, marks the card faulty on an empty field or an unusable nation code, and then fills the
 * optional display texts through SexText and ShownBirthDate.
 */
#include "ResidentCard.h"

#include "CardText.h"
#include "Gbk.h"

namespace ResidentCard {

using CardText::decodeField;

const std::array<QByteArray, 101>& NationNames()
{
    // Built once, on the first call. Codes 1–56, 59, 60, 97 and 98 are filled; every other slot, 0
    // included, stays an empty QByteArray.
    static const std::array<QByteArray, 101> names = [] {
        static constexpr const char16_t* listed[] = {
            nullptr,   u"汉族",     u"蒙古族",   u"回族",       u"藏族",     u"维吾尔族",   u"苗族",   u"彝族",
            u"壮族",   u"布依族",   u"朝鲜族",   u"满族",       u"侗族",     u"瑶族",       u"白族",   u"土家族",
            u"哈尼族", u"哈萨克族", u"傣族",     u"黎族",       u"傈僳族",   u"佤族",       u"畲族",   u"高山族",
            u"拉祜族", u"水族",     u"东乡族",   u"纳西族",     u"景颇族",   u"柯尔克孜族", u"土族",   u"达斡尔族",
            u"仫佬族", u"羌族",     u"布朗族",   u"撒拉族",     u"毛南族",   u"仡佬族",     u"锡伯族", u"阿昌族",
            u"普米族", u"塔吉克族", u"怒族",     u"乌孜别克族", u"俄罗斯族", u"鄂温克族",   u"德昂族", u"保安族",
            u"裕固族", u"京族",     u"塔塔尔族", u"独龙族",     u"鄂伦春族", u"赫哲族",     u"门巴族", u"珞巴族",
            u"基诺族"};
        std::array<QByteArray, 101> n;
        // Starting at 1 skips the null entry at index 0.
        for (int code = 1; code <= 56; ++code)
            n[code] = Gbk::fromUnicode(listed[code]);
        n[59] = Gbk::fromUnicode(u"穿青人");
        // A rare character from the user-defined area (drawn by the rare-character font), then 家人.
        n[60] = QByteArray("\xF8\xDC\xBC\xD2\xC8\xCB", 6);
        n[97] = Gbk::fromUnicode(u"其他");
        n[98] = Gbk::fromUnicode(u"外国血统");
        return n;
    }();
    return names;
}

// Any code other than "1" or "2" gives empty text.
QByteArray SexText(const QByteArray& code)
{
    if (code == "1")
        return Gbk::fromUnicode(u"男");
    if (code == "2")
        return Gbk::fromUnicode(u"女");
    return {};
}

// Expects the joined "YYYY-MM-DD" form and reads characters 0–3, 5–6 and 8–9: "1990-05-12" becomes
// 1990年05月12日 in GBK.
QByteArray ShownBirthDate(const QByteArray& d)
{
    return d.mid(0, 4) + Gbk::fromUnicode(u"年") + d.mid(5, 2) + Gbk::fromUnicode(u"月") + d.mid(8, 2) +
           Gbk::fromUnicode(u"日");
}

bool Decode(const QByteArray& textBlock, StrInfo* info, Texts* texts)
{
    const QByteArray block = CardText::normalizedBlock(textBlock);
    StrInfo& s = *info;
    s.name = decodeField(block, Name);
    s.sex = decodeField(block, Sex);
    s.nation = decodeField(block, Nation);
    s.birth = CardText::joinDate(decodeField(block, Birth), "-");
    s.address = decodeField(block, Address);
    s.id = decodeField(block, Number);
    s.issuer = decodeField(block, Issuer);
    s.begin = CardText::joinDate(decodeField(block, Begin), "-");
    s.end = decodeField(block, End);
    s.passNumber.clear();
    s.issueCount.clear();

    // The dates are already joined here, so an empty birth or begin date ("--") passes.
    bool faulty = false;
    for (const QByteArray* v : {&s.name, &s.sex, &s.nation, &s.birth, &s.address, &s.id, &s.issuer, &s.begin, &s.end})
        faulty = faulty || v->isEmpty();

    // The long-term marker stays as read; any other end date is joined.
    if (s.end != CardText::longTerm())
        s.end = CardText::joinDate(s.end, "-");

    // The nation code is parsed as decimal, so "01" gives 1 (汉族). A non-number, or a code outside
    // 1..100, marks the card faulty and leaves the nation name empty. A code within range whose
    // slot is unfilled yields an empty name without a fault.
    bool isNumber = false;
    const int code = s.nation.toInt(&isNumber, 10);
    QByteArray nationName;
    if (isNumber && code >= 1 && code <= 100)
        nationName = NationNames()[code];
    else
        faulty = true;

    // Texts are optional; a null pointer skips the display strings.
    if (texts) {
        texts->sex = SexText(s.sex);
        texts->nation = nationName;
        texts->birth = ShownBirthDate(s.birth);
    }
    return faulty;
}

}  // namespace ResidentCard
