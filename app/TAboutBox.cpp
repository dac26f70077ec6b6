/*
 * Builds the about dialog: a picture, fixed-position labels and OK, plus a word-wrapped text label
 * that scrolls upward inside a panel. Because the label is a child of the panel, it is clipped to
 * it. A 50 ms timer calls Timer1Timer on each tick to move the label. The event filter on the
 * label stops the timer when the pointer enters and restarts it when the pointer leaves. The
 * dialog is centred on the primary screen when it is built.
 */
#include "TAboutBox.h"

#include "Artwork.h"
#include "ProgramTitle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowTitle(QStringLiteral("关于Quellry"));
    setFixedSize(398, 240);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setPixmap(QPixmap::fromImage(Artwork::vendorPicture()));
    picture->setGeometry(16, 16, 48, 48);
    const struct {
        const char* name;
        const char* text;
        int left, top, width;
    } lines[] = {{"ProductName", nullptr, 80, 16, 300},  // the program's title
                 {"Version", "版    本  2005", 80, 40, 300},
                 {"Build", "Build    1.3.24.0 ", 80, 60, 300},
                 {"Copyright", "奎睿信息技术有限公司", 80, 80, 300},
                 {"Comments", "Quellry Information Technology Co., Ltd.", 80, 98, 300}};
    for (const auto& l : lines) {
        // Only the ProductName entry has a null text; it shows ProgramTitle instead of a fixed
        // string.
        auto* label = new QLabel(l.text ? QString::fromUtf8(l.text) : ProgramTitle(), this);
        label->setObjectName(QLatin1String(l.name));
        label->setGeometry(l.left, l.top, l.width, 18);
    }

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setGeometry(16, 122, 366, 74);
    m_text = new QLabel(m_panel);
    m_text->setObjectName(QStringLiteral("ScrollText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setText(QStringLiteral("奎睿信息技术有限公司专注于身份证件识读与核验设备的研发、生产和服务。\n\n"
                                   "本软件配合Quellry验证机具使用，读取第二代居民身份证和外国人永久居留身份证，"
                                   "核验证件号码与有效期，保存核验记录，并可将证件信息填入其他业务软件。\n\n"
                                   "感谢您的使用！"));
    // The label starts just below the panel's bottom edge, so the text scrolls in from out of
    // sight.
    m_text->setGeometry(0, m_panel->height(), m_panel->width(), 0);
    m_text->adjustSize();
    m_text->setFixedWidth(m_panel->width());
    // The width is fixed to the panel's 366 and the height comes from heightForWidth, so the label
    // holds the whole wrapped text and Timer1Timer can use its real height.
    m_text->resize(m_panel->width(), m_text->heightForWidth(m_panel->width()));
    m_text->installEventFilter(this);

    auto* ok = new QPushButton(QStringLiteral("确  定"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(161, 205, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
    m_timer->start();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

void TAboutBox::Timer1Timer()
{
    int top = m_text->y() - 1;
    // Wraps once the label's bottom is less than 30 px below the panel's top. For example, a label
    // 200 px high wraps when its top passes below -170, and it jumps back to y = 74, the panel's
    // height.
    if (top < 30 - m_text->height())
        top = m_panel->height();
    m_text->move(0, top);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::Enter)
            m_timer->stop();
        else if (event->type() == QEvent::Leave)
            m_timer->start();
    }
    // Hover events are only watched, never swallowed; they continue to the base class.
    return QDialog::eventFilter(watched, event);
}
