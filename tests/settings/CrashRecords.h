#pragma once
#include "SettingsFile.h"

// The two records the crash writer saves in turn; the test knows both files it may leave.
inline FillComponent crashRecordA()
{
    return FillComponent();
}

inline FillComponent crashRecordB()
{
    FillComponent b;
    b.AutoFill = true;
    b.ProgramName = QByteArray(3000, 'b');
    b.Targets[4].ProgramName = "counter";
    b.BEEP = 2;
    return b;
}
