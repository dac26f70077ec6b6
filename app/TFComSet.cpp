#include "TFComSet.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TFComSet::TFComSet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFComSet"));
    setWindowTitle(QStringLiteral("端口设置"));
    // Opened from the topmost setup dialog over the topmost main window: on top as they are, or
    // it would open behind them, out of the operator's reach.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(246, 117);
    auto* caption = new QLabel(QStringLiteral("选择波特率"), this);
    caption->setGeometry(24, 24, 80, 20);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                         QStringLiteral("57600"), QStringLiteral("115200")});
    ComboBox1->setCurrentText(QStringLiteral("115200"));
    ComboBox1->setGeometry(108, 22, 114, 22);
    auto* ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setGeometry(36, 72, 75, 25);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    cancel->setGeometry(136, 72, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
