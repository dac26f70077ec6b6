/*
 * Keeps a table from control object names to the longest texts those controls must show, and
 * applies it. of looks one name up. fitMainWindow walks the table, finds the window's child with
 * each name and passes that control's texts to TextFit::shrinkToFit.
 */
#include "LongestTexts.h"

#include "ui/TextFit.h"

#include <QHash>
#include <QWidget>

namespace {
// A function-local static, built on first use; of and fitMainWindow both read this one table.
const QHash<QString, QStringList>& table()
{
    static const QHash<QString, QStringList> texts{
        {QStringLiteral("esName"), {QStringLiteral("买买提江·阿不都热合曼·艾合买提")}},
        {QStringLiteral("esSex"), {QStringLiteral("女")}},
        {QStringLiteral("esFolk"), {QStringLiteral("柯尔克孜")}},
        {QStringLiteral("esBirth"), {QStringLiteral("1990年12月27日")}},
        {QStringLiteral("esAddr"),
         {QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州察布查尔锡伯自治县孙扎齐牛录镇团结路一二三号")}},
        // 18 characters of the widest digits, and a foreigner's 15-character number.
        {QStringLiteral("esID"), {QStringLiteral("440883200008080808"), QStringLiteral("MYS440008080808")}},
        {QStringLiteral("esIssue"), {QStringLiteral("新疆维吾尔自治区伊犁哈萨克自治州公安局"),
                                     QStringLiteral("中华人民共和国国家移民管理局")}},
        {QStringLiteral("esBegin"), {QStringLiteral("2008.08.08")}},
        {QStringLiteral("esEnd"), {QStringLiteral("2028.08.08"), QStringLiteral("长期")}},
        {QStringLiteral("esNewAddr"), {QStringLiteral("广西壮族自治区防城港市东兴市东兴镇北仑大道一百二十八号")}},
        {QStringLiteral("Label25"), {QStringLiteral("内蒙古自治区呼伦贝尔盟莫力达瓦达斡尔族自治旗----身份证检验码错误"),
                                     QStringLiteral("黑龙江省松花江地区双城县----身份证号码校验码计算出错")}},
        {QStringLiteral("Label16"), {QStringLiteral("第二代居民身份证")}},
        {QStringLiteral("lblFenglishName"), {QStringLiteral("WOLFESCHLEGELSTEINHAUSEN, MAXIMILIANO WW")}},
        {QStringLiteral("lblFchineseName"), {QStringLiteral("沃尔夫施莱格尔施泰因豪森马克")}},
        {QStringLiteral("lblFSex"), {QStringLiteral("女/F")}},
        {QStringLiteral("lblFBirth"), {QStringLiteral("1990.12.27")}},
        // The longest country name of the table: 42 bytes, with its code.
        {QStringLiteral("lblFNational"), {QStringLiteral("圣赫勒拿、阿森松和特里斯坦-达库尼亚群岛/SHN")}},
        {QStringLiteral("lblFValidyDate"), {QStringLiteral("2018.08.08-2028.08.08")}},
        {QStringLiteral("lblFissueOrg"), {QStringLiteral("中华人民共和国国家移民管理局")}},
        {QStringLiteral("lblFCardNo"), {QStringLiteral("MYS440008080808")}},
        {QStringLiteral("esCardGL"), {QStringLiteral("20080808")}},
        {QStringLiteral("esCardSN"), {QStringLiteral("05.01-20080808-0012345678")}},
        {QStringLiteral("esCardDN"), {QStringLiteral("12345678901234567890")}},
    };
    // Returned by reference; the table lives until the program ends.
    return texts;
}
}  // namespace

QStringList LongestTexts::of(const QString& objectName)
{
    // QHash::value gives an empty list for a name not in the table, which is the header's case of
    // a control with only fixed texts.
    return table().value(objectName);
}

void LongestTexts::fitMainWindow(QWidget& window)
{
    const QHash<QString, QStringList>& texts = table();
    // QHash iteration order is unspecified, but each control is fitted on its own, so the order
    // does not change the result. A name with no such child in window is skipped.
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (auto* w = window.findChild<QWidget*>(it.key()))
            TextFit::shrinkToFit(w, it.value());
}
