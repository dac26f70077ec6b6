#pragma once
#include <QDialog>

class QLineEdit;

/// Shows the card service's token, for the operator to copy into the counter system's settings,
/// and makes a new one on request (a token that leaked is retired so). The file changes at once;
/// the running service keeps the token it started with until the next start.
class ServiceTokenDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServiceTokenDialog(QWidget* parent = nullptr);

    void renew();

private:
    QLineEdit* m_token;
};
