#pragma once
#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QPushButton;

/// The setup dialog's group "中心数据库": the switch, this counter's station name, the libpq
/// connection text and "测试连接". Every change is written to the settings file at once; the
/// program reads them when it starts, as the tooltips say. The test runs beside the dialog, which
/// stays usable, and reports success or the server's reason in a message box.
class CentralSetupGroup : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int Height = 72;

    explicit CentralSetupGroup(QWidget* parent = nullptr);

    /// Shows what the settings file holds.
    void load();
    /// Writes the three controls to the settings file; a refused write goes to the general error handler.
    void save();
    /// Tests the connection text as it stands; the message box follows when the server answered or gave up.
    void testConnection();

signals:
    /// After the test's message box, for tests.
    void tested(bool ok, const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_enabled;
    QLineEdit* m_station;
    QLineEdit* m_connection;
    QPushButton* m_test;
};
