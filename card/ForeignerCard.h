#pragma once
#include "CardRecords.h"
#include "CardText.h"

#include <QByteArray>

#include <functional>

// The foreigner's permanent residence card: layout, decoding and display texts.
namespace ForeignerCard {

using CardText::Field;
constexpr Field EnglishName{0, 60};
constexpr Field Sex{120, 1};
constexpr Field Number{122, 15};
constexpr Field Nationality{152, 3};
constexpr Field ChineseName{158, 15};
constexpr Field Begin{188, 8};
constexpr Field End{204, 8};
constexpr Field Birth{220, 8};
constexpr Field CardVersion{236, 2};
constexpr Field IssuerCode{240, 4};
constexpr Field CardType{248, 1};

/// The nationality library's lookup, `int GetChineseSName(const char* code, char* name)`: fills name
/// (a 256-byte buffer) with the country's Chinese short name in GBK.
using ChineseNameLookup = std::function<int(const char* code, char* name)>;

// The view's texts, all GBK.
struct Texts {
    QByteArray sex;          // "男/M", "女/F", else the code as decoded
    QByteArray birth;        // yyyy.mm.dd
    QByteArray birthIso;     // yyyy-mm-dd, the form kept in strInfo
    QByteArray begin;        // yyyy-mm-dd
    QByteArray end;          // yyyy-mm-dd or "长期"
    QByteArray validity;     // yyyy.mm.dd-yyyy.mm.dd (or -长期)
    QByteArray nationality;  // Chinese name "/" code, e.g. 加拿大/CAN
    QByteArray issuer;       // always the fixed authority text
};

/// All eleven fields in the card's order. Such a card has no completeness check: the caller
/// clears `CardDataFaulty`.
ForeignerInfo Decode(const QByteArray& textBlock);

/// The display texts of a decoded card; lookup may be empty (no library: the name part is empty).
Texts DisplayTexts(const ForeignerInfo& info, const ChineseNameLookup& lookup);

/// The Chinese short name for a three-letter code through the library's calling rule.
QByteArray ChineseCountryName(const QByteArray& code, const ChineseNameLookup& lookup);

/// The fixed issuing-authority text shown for every foreigner's card.
const QByteArray& IssuerText();

}  // namespace ForeignerCard
