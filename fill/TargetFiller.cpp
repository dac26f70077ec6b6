/*
 * Sends card texts into other applications' input boxes through a WindowSystem. Each target slot
 * names a window title and an offset from that window's top-left corner. A fill finds the window,
 * then the box at that point, then sets the text, cut to fit a fixed buffer. A whole fill and a
 * single-slot fill each run under one FillBoundMs bound, and the first application that kept a
 * fill waiting is remembered in m_unanswered.
 */
#include "TargetFiller.h"

#include <cstring>

TargetFiller::TargetFiller(WindowSystem& windows, const FillComponent& settings)
    : m_windows(windows), m_settings(settings)
{
}

QByteArray TargetFiller::fitToBuffer(const QByteArray& gbk)
{
    // One byte stays free for the terminating zero in fillOne's zeroed buffer. The cut walks whole
    // characters, counting a lead byte 0x81..0xFE and its follower as two bytes, so no double-byte
    // character is split. With a limit of 5, three two-byte characters keep 4 bytes. A lead byte
    // that is the last byte counts as one.
    const int limit = TextBufferSize - 1;
    if (gbk.size() <= limit)
        return gbk;
    int end = 0;
    while (end < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[end]);
        const int width = (lead >= 0x81 && lead <= 0xFE && end + 1 < gbk.size()) ? 2 : 1;
        if (end + width > limit)
            break;
        end += width;
    }
    return gbk.left(end);
}

bool TargetFiller::FillOneTarget(int slot, const QByteArray& text)
{
    // Cleared so that m_unanswered names only an application from this fill.
    m_unanswered.clear();
    m_windows.prepare();  // connecting, once, is not part of the bound
    WindowDeadline bound(m_windows, FillBoundMs);
    return fillOne(slot, text);
}

bool TargetFiller::fillOne(int slot, const QByteArray& text)
{
    // Slot numbers run from 1 to SlotCount and index Targets from 0.
    if (slot < 1 || slot > SlotCount)
        return false;
    const FillComponentInfo& target = m_settings.Targets[slot - 1];
    if (!target.CanFill)
        return false;
    // An empty title would match any untitled window: such a target is never filled.
    if (target.ProgramName.isEmpty())
        return false;

    auto fail = [&] {
        // The first application that kept the fill waiting is the one the operator hears of.
        if (m_windows.timedOut() && m_unanswered.isEmpty())
            m_unanswered = target.ProgramName;
        return false;
    };
    const WindowId top = m_windows.findTopLevel(target.ProgramName);
    if (top == 0)
        return fail();
    const QRect rect = m_windows.windowRect(top);
    if (rect.isNull())
        return fail();
    // The box is looked up at the target's X, Y offset from the window's top-left corner. A window
    // at (100, 50) with offset (20, 30) gives the point (120, 80).
    const WindowId box = m_windows.windowAt(rect.topLeft() + QPoint(target.X, target.Y));
    if (box == 0)
        return fail();

    // fitted is never longer than TextBufferSize - 1, so the zeroed buffer stays zero-terminated
    // after the copy.
    char buffer[TextBufferSize] = {};
    const QByteArray fitted = fitToBuffer(text);
    std::memcpy(buffer, fitted.constData(), static_cast<size_t>(fitted.size()));
    // fail() always returns false, so the result is setText's success, with a timeout noted when
    // it fails.
    return m_windows.setText(box, buffer) || fail();
}

std::optional<QByteArray> TargetFiller::slotText(int slot, CardKind kind, const FillSources& s)
{
    // Slots 3, 5 and 10 have no foreigner text and give nullopt, so FillTargets skips them. Slots
    // 8, 9 and 11 to 13 send the same fields for both kinds.
    const bool resident = kind == CardKind::Resident;
    switch (slot) {
    case 1:
        return resident ? s.esName : s.lblFenglishName;
    case 2:
        return resident ? s.esSex : s.lblFSex;
    case 3:
        return resident ? std::optional(s.esFolk) : std::nullopt;
    case 4:
        return resident ? s.strInfoBirth : s.lblFBirth;
    case 5:
        return resident ? std::optional(s.esAddr) : std::nullopt;
    case 6:
        return resident ? s.esID : s.lblFCardNo;
    case 7:
        return resident ? s.esIssue : s.lblFissueOrg;
    case 8:
        return s.esBegin;
    case 9:
        return s.esEnd;
    case 10:
        return resident ? std::optional(s.esNewAddr) : std::nullopt;
    case 11:
        return s.esCardGL;
    case 12:
        return s.esCardSN;
    case 13:
        return s.esCardDN;
    default:
        return std::nullopt;
    }
}

int TargetFiller::FillTargets(CardKind kind, const FillSources& sources)
{
    m_unanswered.clear();
    m_windows.prepare();  // connecting, once, is not part of the bound
    WindowDeadline bound(m_windows, FillBoundMs);
    // Every slot is tried in order under the one bound. The count covers only the boxes that
    // accepted their text.
    int filled = 0;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        // A slot that is not set or whose window is gone is skipped without a word; once the bound
        // is reached the remaining slots give up at once.
        if (const auto text = slotText(slot, kind, sources); text && fillOne(slot, *text))
            ++filled;
    }
    return filled;
}

int TargetFiller::afterResidentCard(bool cardDataFaulty, const FillSources& sources)
{
    m_unanswered.clear();
    // A card with faulty data is never auto-filled. With AutoFill off, nothing is sent and 0 is
    // returned.
    return m_settings.AutoFill && !cardDataFaulty ? FillTargets(CardKind::Resident, sources) : 0;
}

int TargetFiller::afterForeignerCard(const FillSources& sources)
{
    m_unanswered.clear();
    return m_settings.AutoFill ? FillTargets(CardKind::Foreigner, sources) : 0;
}

bool TargetFiller::afterNewAddress(const QByteArray& esNewAddr)
{
    m_unanswered.clear();
    // Only the NewAddrSlot target receives the newest address, under a bound of its own.
    return m_settings.AutoFill && FillOneTarget(NewAddrSlot, esNewAddr);
}
