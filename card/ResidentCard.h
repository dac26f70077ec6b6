#pragma once
#include "CardRecords.h"
#include "CardText.h"

#include <QByteArray>

#include <array>

// The resident identity card: its text block layout, decoding and the texts the main window shows.
namespace ResidentCard {

using CardText::Field;
constexpr Field Name{0, 15};
constexpr Field Sex{30, 1};
constexpr Field Nation{32, 2};
constexpr Field Birth{36, 8};
constexpr Field Address{52, 35};
constexpr Field Number{122, 18};
constexpr Field Issuer{158, 15};
constexpr Field Begin{188, 8};
constexpr Field End{204, 8};

// What the main window shows besides the record's own texts.
struct Texts {
    QByteArray sex;     // "男", "女" or empty
    QByteArray nation;  // the nation's name, or empty
    QByteArray birth;   // yyyy年mm月dd日
};

/// `NationNames`: index 1..100 by the nation code's value; unlisted codes and index 0 are empty.
const std::array<QByteArray, 101>& NationNames();
/// "男" for "1", "女" for "2", empty for any other code.
QByteArray SexText(const QByteArray& code);
/// yyyy-mm-dd cut and joined as yyyy年mm月dd日; a malformed text is cut the same way.
QByteArray ShownBirthDate(const QByteArray& isoDate);

/// Decodes a resident card's text block into the nine card fields of info (dates as yyyy-mm-dd, the
/// end date possibly "长期") and empties the permit's two fields; the newest address and the
/// card-serial fields are left alone.
/// Returns `CardDataFaulty`: an empty field, or a nation code that is no number from 1 to 100.
/// texts, when given, receives the display texts.
bool Decode(const QByteArray& textBlock, StrInfo* info, Texts* texts = nullptr);

}  // namespace ResidentCard
