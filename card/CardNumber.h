#pragma once
#include <QByteArray>

#include <functional>
#include <optional>

// The citizen identity number: check character, birth date and the region of first registration.
// Numbers and names are GBK texts; "today" comes from Clock::current().
namespace CardNumber {

/// The 18-character number with its computed check character, or a one-character result code:
/// "0" length not 15, 17 or 18; "1" a non-digit among the 17; "2" no valid birth date;
/// "3" birth date not after 1900-01-01 or later than today.
QByteArray ComputeCardNumber(const QByteArray& number);

/// Empty for a sound number, else the suffix text shown after the region (e.g. "----身份证检验码错误").
QByteArray CardNumberCheckText(const QByteArray& number);

/// The region name stored in `AllID.DQ` (hex pairs XOR a key from the code), unscrambled.
QByteArray DecodeRegionName(const QByteArray& code, const QByteArray& storedName);

/// The stored `DQ` text of the first `AllID` row whose `BM` equals code (letters ignoring case),
/// or nothing when there is none or the table cannot be searched.
using RegionLookup = std::function<std::optional<QByteArray>(const QByteArray& code)>;

/// Province, city and county names of the number's first six characters; may be empty.
QByteArray RegionOfFirstRegistration(const QByteArray& number, const RegionLookup& lookup);

/// What the main window shows beside "初次编号户口所在地行政区：": region then check text; empty
/// for an empty number.
QByteArray RegionAndCheckText(const QByteArray& number, const RegionLookup& lookup);

}  // namespace CardNumber
