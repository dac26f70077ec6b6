#pragma once
#include <QDialog>

#include "QueryCriteria.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

// The criteria dialog of the query window ("数据查询"): seven ticked criteria with their values.
class TFDlgSee : public QDialog {
    Q_OBJECT
public:
    explicit TFDlgSee(QWidget* parent = nullptr);

    // The ethnic group names offered by SeeFolk, in their order.
    static QStringList folkNames();
    // Resets the dialog at every opening: today's dates, the day's full time range, empty
    // texts, nothing ticked; sex and ethnic group keep their last values.
    void FormShow();
    QueryCriteria criteria() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_bName;
    QCheckBox* m_bSex;
    QCheckBox* m_bFolk;
    QCheckBox* m_bBirthday;
    QCheckBox* m_bAddress;
    QCheckBox* m_bID;
    QCheckBox* m_bYZ;
    QLineEdit* m_seeName;
    QComboBox* m_seeSex;
    QComboBox* m_seeFolk;
    QDateEdit* m_seeBirthday;
    QLineEdit* m_seeAddress;
    QLineEdit* m_seeID;
    QDateEdit* m_seeYZDate1;
    QTimeEdit* m_seeYZTime1;
    QDateEdit* m_seeYZDate2;
    QTimeEdit* m_seeYZTime2;
};
