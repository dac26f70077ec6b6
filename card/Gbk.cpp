/*
 * Converts between GBK bytes and UTF-16. It uses GbkTable's forward table, plus user-defined areas
 * whose codes map to private-use code points by arithmetic. The reverse direction uses a
 * 65536-entry table built on first use from the forward mapping. Units with no GBK code become
 * Gbk::DefaultChar. Malformed byte pairs decode to the replacement character.
 */
#include "Gbk.h"

#include "GbkTable.h"

#include <array>
#include <memory>

namespace {

// The user-defined areas in the order the system converter gives them private-use code points.
struct UserArea {
    int firstLead, lastLead, firstTrail, lastTrail;
};
// The order matters: each area's code points start right after those of the area before it.
constexpr UserArea UserAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE},
    {0xF8, 0xFE, 0xA1, 0xFE},
    {0xA1, 0xA7, 0x40, 0xA0},
};
constexpr char16_t FirstPrivateUse = 0xE000;

int trailsIn(const UserArea& a, int trail)
{
    // 0x7F is never a trail byte
    return trail - a.firstTrail - (a.firstTrail < 0x7F && trail > 0x7F ? 1 : 0);
}

int trailCount(const UserArea& a)
{
    // 94 trails for the first two areas; 96 for the third, where trailsIn(0xA0) = 95.
    return trailsIn(a, a.lastTrail) + 1;
}

// Private-use code point of a user-defined GBK code, or 0.
char16_t userDefinedToUnicode(int lead, int trail)
{
    char16_t base = FirstPrivateUse;
    for (const UserArea& a : UserAreas) {
        if (lead >= a.firstLead && lead <= a.lastLead && trail >= a.firstTrail && trail <= a.lastTrail) {
            if (trail == 0x7F)
                return 0;
            // Lead 0xAA with trail 0xA1 gives 0xE000. The first area holds 6 × 94 = 564 codes, so
            // the second starts at 0xE234.
            return char16_t(base + (lead - a.firstLead) * trailCount(a) + trailsIn(a, trail));
        }
        base = char16_t(base + (a.lastLead - a.firstLead + 1) * trailCount(a));
    }
    return 0;
}

char16_t twoByteToUnicode(int lead, int trail)
{
    if (char16_t u = userDefinedToUnicode(lead, trail))
        return u;
    // Bounds check before indexing the flat table; codes outside it have no character.
    if (lead < GbkTable::FirstLead || lead >= GbkTable::FirstLead + GbkTable::LeadCount ||
        trail < GbkTable::FirstTrail || trail >= GbkTable::FirstTrail + GbkTable::TrailCount)
        return 0;
    return GbkTable::TwoByte[(lead - GbkTable::FirstLead) * GbkTable::TrailCount + (trail - GbkTable::FirstTrail)];
}

using ReverseTable = std::array<quint16, 0x10000>;

const ReverseTable& reverseTable()
{
    // A function-local static, so it is built once, even with concurrent first calls; its 128 KB
    // sit on the heap.
    static const std::unique_ptr<ReverseTable> table = [] {
        auto t = std::make_unique<ReverseTable>();
        t->fill(0);
        for (int c = 1; c < 0x80; ++c)
            (*t)[c] = quint16(c);
        (*t)[GbkTable::SingleByte80] = 0x80;
        for (int lead = GbkTable::FirstLead; lead < GbkTable::FirstLead + GbkTable::LeadCount; ++lead) {
            for (int trail = GbkTable::FirstTrail; trail < GbkTable::FirstTrail + GbkTable::TrailCount; ++trail) {
                char16_t u = twoByteToUnicode(lead, trail);
                // Leads and trails are scanned upward and only empty slots are filled, so the
                // lowest GBK code wins for a unit with several. The single-byte 0x80 entry set
                // above is kept.
                if (u && !(*t)[u])
                    (*t)[u] = quint16(lead << 8 | trail);
            }
        }
        return t;
    }();
    return *table;
}

void appendCode(QByteArray& out, char16_t unit)
{
    // Zero is handled here because 0 in the table means "no code".
    if (unit == 0) {
        out.append('\0');
        return;
    }
    const quint16 code = reverseTable()[unit];
    // Codes below 0x100 are the single-byte ones set at the table's start.
    if (code == 0)
        out.append(Gbk::DefaultChar);
    else if (code < 0x100)
        out.append(char(code));
    else
        out.append(char(code >> 8)).append(char(code & 0xFF));
}

}  // namespace

namespace Gbk {

quint16 codeOf(char16_t unit)
{
    return reverseTable()[unit];
}

QByteArray fromUcs2Le(const char* data, int count)
{
    QByteArray out;
    out.reserve(count * 2);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (int i = 0; i < count; ++i)
        appendCode(out, char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return out;
}

QByteArray fromUnicode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        appendCode(out, c.unicode());
    return out;
}

QString toUnicode(const QByteArray& gbk)
{
    QString out;
    out.reserve(gbk.size());
    const auto* b = reinterpret_cast<const unsigned char*>(gbk.constData());
    const qsizetype n = gbk.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int c = b[i];
        if (c < 0x80) {
            out.append(QChar(c));
        } else if (c == 0x80) {
            out.append(QChar(GbkTable::SingleByte80));
        } else if (c == 0xFF || i + 1 == n || b[i + 1] < 0x40 || b[i + 1] == 0x7F || b[i + 1] == 0xFF) {
            out.append(QChar::ReplacementCharacter);  // a broken pair costs only its lead byte
        } else {
            const char16_t u = twoByteToUnicode(c, b[i + 1]);
            // A well-formed pair without a table entry still uses up both bytes.
            out.append(u ? QChar(u) : QChar(QChar::ReplacementCharacter));
            ++i;
        }
    }
    return out;
}

}  // namespace Gbk
