#pragma once
#include <QDialog>

class MainWindowLife;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TFComSet;
class TForm1;

/// The setup dialog "参数设置": the reading, display and storing options of the running program.
/// Most changes go to the settings record at once and reach the file at the next save point;
/// continuous reading, printing after a read and keeping the raw data are written at once, and
/// so is the local card service switch, which the program reads only when it starts.
/// Created once and reused: its controls keep what the operator last did in them.
class TFSetup : public QDialog {
    Q_OBJECT
public:
    TFSetup(TForm1& form, MainWindowLife& life, TFComSet* comSet, QWidget* parent = nullptr);

    void FormShow();
    /// Takes over the checkboxes and the two time edits, whichever way the dialog closes.
    void FormClose();
    /// At exit with the dialog open: the two times only, without messages.
    void takeOverTimesAtExit();

    void AutoHideCheckBoxClick();
    void AutoClearCheckBoxClick();
    void IfContinueReadClick();
    void IfAutoPrintClick();
    void CheckBox1Click();
    void ServiceCheckBoxClick();
    void esHideTimeExit();
    void esClearExit();
    void MaxRecordExit();
    void SpeedButton8Click();

    QString backgroundPath() const;
    QString logoPath() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* checkBox(const char* name, const QString& text, int left, int top, int width = 100);
    QLineEdit* numberEdit(const char* name, int maxLength, int left, int top, int width);
    QPushButton* flatButton(const char* name, const QString& text, int left, int top, int width, int height);

    TForm1& m_form;
    MainWindowLife& m_life;
    TFComSet* m_comSet;
    QCheckBox* m_readAdd;
    QCheckBox* m_readFp;
    QCheckBox* m_autoFill;
    QCheckBox* m_autoPush;
    QCheckBox* m_continueRead;
    QCheckBox* m_autoHide;
    QCheckBox* m_autoPrint;
    QCheckBox* m_autoClear;
    QCheckBox* m_saveSrv;
    QCheckBox* m_service;
    QComboBox* m_beep;
    QLineEdit* m_hideTime;
    QLineEdit* m_clear;
    QLineEdit* m_maxRecord;
    QLineEdit* m_bkPic;
    QLineEdit* m_logoPic;
    QPushButton* m_baudButton;
};
