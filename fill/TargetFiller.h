#pragma once
#include "FillComponent.h"
#include "WindowSystem.h"

#include <QByteArray>

#include <optional>

/// The kind of the card last read; a resident card before the first read.
enum class CardKind { Resident, Foreigner };

/// The texts on display at the moment of filling (GBK), named after the main window's controls,
/// plus the birth date of the current resident card record (yyyy-mm-dd).
struct FillSources {
    QByteArray esName, esSex, esFolk, esAddr, esID, esIssue, esBegin, esEnd, esNewAddr;
    QByteArray esCardGL, esCardSN, esCardDN;
    QByteArray lblFenglishName, lblFSex, lblFBirth, lblFCardNo, lblFissueOrg;
    QByteArray strInfoBirth;
};

/// Puts card texts into the recorded input boxes of another application. Keeps no state of its
/// own: targets and AutoFill are read from the settings record at each call. Results are for
/// tests; the program looks only at unanswered(), to tell the operator.
class TargetFiller {
public:
    static constexpr int SlotCount = 13;
    /// Milliseconds one fill (one slot, or all slots of a card) may wait for the target applications
    /// all together; slots not reached by then are given up.
    static constexpr int FillBoundMs = 2000;
    static constexpr int NewAddrSlot = 10;
    /// The receiving window gets the text in a zero-terminated buffer of this size.
    static constexpr int TextBufferSize = 130;

    TargetFiller(WindowSystem& windows, const FillComponent& settings);

    /// Delivers one text to the target of slot 1..13. False when the slot is not set, has no window
    /// title, its window (or a window at its point) was not found, or its application did not answer
    /// within FillBoundMs.
    bool FillOneTarget(int slot, const QByteArray& text);
    /// Fills the slots of that card kind in slot order, each on its own, within FillBoundMs for all
    /// of them. Returns the slots filled.
    int FillTargets(CardKind kind, const FillSources& sources);
    /// The window title (ProgramName) of the first target whose application did not answer in time
    /// during the last fill; empty when none failed that way.
    const QByteArray& unanswered() const { return m_unanswered; }

    // When filling happens.
    /// The button "目标填充": always, for the kind of the card last read.
    int SpeedButton7Click(CardKind lastKind, const FillSources& sources) { return FillTargets(lastKind, sources); }
    /// A resident card's fields and region are on display: with AutoFill, unless the card is faulty.
    int afterResidentCard(bool cardDataFaulty, const FillSources& sources);
    /// A foreigner's card's fields are on display: with AutoFill.
    int afterForeignerCard(const FillSources& sources);
    /// The newest address was read and shown in esNewAddr: with AutoFill, slot 10 only.
    bool afterNewAddress(const QByteArray& esNewAddr);

    /// The text a slot receives for a card kind; nullopt for a slot that kind does not fill.
    static std::optional<QByteArray> slotText(int slot, CardKind kind, const FillSources& sources);
    /// The text as it fits the buffer: at most TextBufferSize - 1 bytes, cut before a GBK character
    /// that would not fit whole.
    static QByteArray fitToBuffer(const QByteArray& gbk);

private:
    bool fillOne(int slot, const QByteArray& text);

    WindowSystem& m_windows;
    const FillComponent& m_settings;
    QByteArray m_unanswered;
};
