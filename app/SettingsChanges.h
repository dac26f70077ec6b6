#pragma once
#include "FillComponent.h"
#include "IniFile.h"

#include <QStringList>

/// Which settings the setup dialog changed, by key name, for the audit log: the settings record's
/// fields and the keys the dialog writes to the file at once.
class SettingsChanges {
public:
    /// Remembers the state before the dialog opens.
    SettingsChanges(const FillComponent& record, const IniFile& file);
    /// The keys that differ now, in a fixed order.
    QStringList changed(const FillComponent& record, const IniFile& file) const;

private:
    FillComponent m_record;
    IniFile m_file;
};
