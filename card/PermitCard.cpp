/*
 * Decodes a residence permit's text block into the shared StrInfo record, reusing the resident
 * card's field positions, date joining and display helpers, and supplies the permit's GBK window
 * title. Decode reads every field first, checks the raw birth and begin dates for emptiness before
 * joining them, then derives the optional display texts.
 */
#include "PermitCard.h"

#include "Gbk.h"

#include <initializer_list>

namespace PermitCard {

using CardText::decodeField;

const QByteArray& Title()
{
    // Converted on the first call only; every later call returns the same bytes.
    static const QByteArray text = Gbk::fromUnicode(u"港澳台居民居住证");
    return text;
}

bool Decode(const QByteArray& textBlock, StrInfo* info, ResidentCard::Texts* texts)
{
    const QByteArray block = CardText::normalizedBlock(textBlock);
    StrInfo& s = *info;
    s.name = decodeField(block, Name);
    s.sex = decodeField(block, Sex);
    s.nation.clear();
    const QByteArray birth = decodeField(block, Birth);
    s.address = decodeField(block, Address);
    s.id = decodeField(block, Number);
    s.issuer = decodeField(block, Issuer);
    const QByteArray begin = decodeField(block, Begin);
    s.end = decodeField(block, End);
    s.passNumber = decodeField(block, PassNumber);
    s.issueCount = decodeField(block, IssueCount);

    // Unlike the resident card's, the dates are looked at before they are joined: an empty one is
    // a fault here.
    bool faulty = false;
    for (const QByteArray* v : std::initializer_list<const QByteArray*>{&s.name, &s.sex, &birth, &s.address, &s.id,
                                                                        &s.issuer, &begin, &s.end})
        faulty = faulty || v->isEmpty();

    s.birth = CardText::joinDate(birth, "-");
    s.begin = CardText::joinDate(begin, "-");
    // The long-term marker is kept as read; any other end date is joined like the others.
    if (s.end != CardText::longTerm())
        s.end = CardText::joinDate(s.end, "-");

    // Texts are optional; the nation text is cleared because a permit carries no nation.
    if (texts) {
        texts->sex = ResidentCard::SexText(s.sex);
        texts->nation.clear();
        texts->birth = ResidentCard::ShownBirthDate(s.birth);
    }
    return faulty;
}

}  // namespace PermitCard
