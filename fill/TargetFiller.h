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
/// tests; no caller in the program looks at them.
class TargetFiller {
public:
    static constexpr int SlotCount = 13;
    static constexpr int NewAddrSlot = 10;
    /// The receiving window gets the text in a zero-terminated buffer of this size.
    static constexpr int TextBufferSize = 130;

    TargetFiller(WindowSystem& windows, const FillComponent& settings);

    /// Delivers one text to the target of slot 1..13. False when the slot is not set, has no window
    /// title, or its window (or a window at its point) was not found.
    bool FillOneTarget(int slot, const QByteArray& text);
    /// Fills the slots of that card kind in slot order, each on its own. Returns the slots filled.
    int FillTargets(CardKind kind, const FillSources& sources);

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
    WindowSystem& m_windows;
    const FillComponent& m_settings;
};
