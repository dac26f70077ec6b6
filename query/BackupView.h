#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "BackupFile.h"

class TBakSee;
class TFreport;

// The query window's backup commands: copy the database (备份) and offer to clear it, view a
// copy opened read-only (查看), and return to the current database (缺省).
// Owned by the window; all calls from the UI thread.
class BackupView : public QObject {
    Q_OBJECT
public:
    // Makes a consistent copy of the open database at target (which must not exist).
    using Copier = std::function<bool(const QString& target, QString* error)>;

    BackupView(TFreport* window, QWidget* dialogParent);
    ~BackupView() override;

    // The store's copy; without one a backup is refused as a failed copy.
    void setCopier(Copier copier) { m_copier = std::move(copier); }
    TBakSee* dialog() const { return m_bakSee; }
    // The backup viewed, read-only.
    RecordSource backupSource() const { return m_backup->source(); }
    bool showingBackup() const;

    void ToolButton11Click();
    void ToolButton12Click();
    void ToolButton13Click();

    // Opens path read-only; the window's data sets then read it.
    // A file that is no database, is damaged or lacks our tables is refused before the
    // switch, with the operator's message in *refused.
    bool viewBackup(const QString& path, QString* refused = nullptr);

private:
    void clearDetails();
    void setButtons(bool showingBackup);

    TFreport* m_window;
    TBakSee* m_bakSee;
    std::unique_ptr<BackupFile> m_backup;
    Copier m_copier;
};
