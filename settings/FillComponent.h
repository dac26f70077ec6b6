#pragma once
#include "SettingKey.h"

#include <QByteArray>

#include <array>

// Texts are GBK bytes, as in the settings file. Defaults come from the key table.

/// One fill target: an input box of another application that a card field is filled into.
struct FillComponentInfo {
    QByteArray ProgramName = SettingKeys::TargetProgramName.text;  // caption of its top-level window
    QByteArray ClassName = SettingKeys::TargetClassName.text;      // window class of the input box
    QByteArray cName = SettingKeys::TargetcName.text;              // "OK" once the target is set
    bool CanFill = SettingKeys::TargetCanFill.number != 0;
    qint32 X = SettingKeys::TargetX.number;  // offset of the box from its top-level window, pixels
    qint32 Y = SettingKeys::TargetY.number;

    bool operator==(const FillComponentInfo&) const = default;
};

/// The settings record: the read cycle's switches and the thirteen fill targets.
struct FillComponent {
    static constexpr int TargetCount = int(SettingKeys::TargetSections.size());

    bool AutoFill = SettingKeys::AutoFill.number != 0;
    bool AutoPushDatabase = SettingKeys::AutoPushDatabase.number != 0;
    QByteArray ProgramName = SettingKeys::ProgramName.text;
    std::array<FillComponentInfo, TargetCount> Targets{};  // slot order: Name, Sex, Folk, ... CardDN
    bool bAutoHide = SettingKeys::bAutoHide.number != 0;
    qint32 nAutoHideTime = SettingKeys::nAutoHideTime.number;
    bool bAutoClear = SettingKeys::bAutoClear.number != 0;
    qint32 nAutoClearTime = SettingKeys::nAutoClearTime.number;
    bool bReadNewAddr = SettingKeys::bReadNewAddr.number != 0;
    bool bReadFP = SettingKeys::bReadFP.number != 0;
    qint32 nFPLevel = SettingKeys::nFPLevel.number;
    qint32 CurBAUD = SettingKeys::CurBAUD.number;
    qint32 BEEP = SettingKeys::BEEP.number;  // 0 silent, 1 PC speaker, other values the sound card
    qint32 MaxRecord = SettingKeys::MaxRecord.number;
    bool bContinueRead = SettingKeys::bContinueRead.number != 0;

    bool operator==(const FillComponent&) const = default;
};
