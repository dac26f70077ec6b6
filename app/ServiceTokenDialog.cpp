/*
 * Shows the card service's token read-only, with a button that makes a new token and a button that
 * closes the dialog. The new token is saved through DirectSettings before it is shown. A failed
 * save reports the error and leaves the field as it was.
 */
#include "ServiceTokenDialog.h"

#include "CardService.h"
#include "DirectSettings.h"
#include "GeneralError.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServiceTokenDialog::ServiceTokenDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServiceTokenDialog"));
    setWindowTitle(QStringLiteral("本地卡片服务令牌"));
    auto* layout = new QVBoxLayout(this);
    auto* text =
        new QLabel(QStringLiteral("柜台网页连接 127.0.0.1 时须带此令牌（参数 token 或请求头 X-Idvera-Token）。\n"
                                  "重新生成后，旧令牌在下次启动程序时失效。"),
                   this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_token = new QLineEdit(this);
    m_token->setObjectName(QStringLiteral("TokenEdit"));
    m_token->setReadOnly(true);
    // Made at the first start of the service's settings; made here if that never happened.
    m_token->setText(QString::fromLatin1(ServiceSettings::load().token));
    // The minimum width is the token's text width plus 24 pixels, so the whole token is visible
    // when the dialog opens.
    m_token->setMinimumWidth(m_token->fontMetrics().horizontalAdvance(m_token->text()) + 24);
    layout->addWidget(m_token);
    auto* buttons = new QHBoxLayout;
    auto* renewButton = new QPushButton(QStringLiteral("重新生成"), this);
    renewButton->setObjectName(QStringLiteral("RenewButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addStretch();
    buttons->addWidget(renewButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(renewButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { renew(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void ServiceTokenDialog::renew()
{
    const QByteArray token = CardService::newToken();
    QString error;
    if (!DirectSettings::setServiceToken(token, &error)) {
        ShowGeneralError(error);  // the old token stays in force
        return;
    }
    // The field changes only after the setting took the new token, so it never shows a token that
    // was not saved.
    m_token->setText(QString::fromLatin1(token));
}
