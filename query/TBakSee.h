#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

// The backup list dialog ("备份查看"): the recorded backups whose files still exist, and the chosen
// file in Label2, which keeps its text from one showing to the next. Created once.
class TBakSee : public QDialog {
    Q_OBJECT
public:
    explicit TBakSee(QWidget* parent = nullptr);

    QString chosenPath() const;

    void FormShow();
    void mlistSelectItem();
    void BitBtn3Click();

    // The path Label2 shows for a list entry: cut after its first ".MDB", or with ".MDB" added.
    static QString entryPath(const QString& mdb);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* m_list;
    QLabel* m_label2;
};
