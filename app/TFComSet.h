#pragma once
#include <QDialog>

class QComboBox;

/// The baud-rate dialog "端口设置": an editable list of rates, OK and Cancel. Created once and
/// reused, so it keeps the rate last chosen.
class TFComSet : public QDialog {
    Q_OBJECT
public:
    explicit TFComSet(QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
};
