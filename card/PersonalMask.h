#pragma once
#include <QString>

/// De-identified forms of what leaves the counter when FillInfo.ini [Privacy] bMaskExport is on.
namespace PersonalMask {
/// The first 6 and last 4 characters with '*' between: 110101********002X. Shorter numbers
/// (10 characters or fewer) become all '*' but for their last character.
QString cardNumber(const QString& number);
/// The address up to its district (区, 县, 旗 or a county-level 市): 北京市东城区景山前街4号 ->
/// 北京市东城区. "自治区" and "地区" name a province or prefecture and are passed over. An
/// address without any of them keeps only what comes before its first digit.
QString address(const QString& address);
}  // namespace PersonalMask
