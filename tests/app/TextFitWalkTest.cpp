// Every text the main window and the setup dialog show is whole with the fonts this machine has:
// the longest realistic card (18-character number with a wrong check digit and a long retired
// region, 15-character name, 35-character address; a foreigner's card of SHN, the 42-byte
// nationality name, with a 40-character English name) is shown through the program's own display
// path, then every visible label, edit, text box and list box is walked.
#include "FakeDialogs.h"
#include "Gbk.h"
#include "MainWindowLife.h"
#include "ProgramFolder.h"
#include "ScriptedReader.h"
#include "TFSetup.h"
#include "TForm1.h"
#include "ui/TextFit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {
QByteArray gbk(const char16_t* text)
{
    return Gbk::fromUnicode(QString::fromUtf16(text));
}

// Each visible text control's text that does not show whole, with the control's name.
QStringList cutTexts(const QWidget& window)
{
    QStringList cut;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull())
            text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            text = m->toPlainText();
        if (!text.isEmpty() && !TextFit::fits(w, text))
            cut.append(w->objectName() + u' ' + text);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                if (!TextFit::fits(c, c->itemText(i)))
                    cut.append(c->objectName() + u' ' + c->itemText(i));
    }
    return cut;
}
}  // namespace

class TextFitWalkTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ProgramFolder::setPath(m_dir.path());
        m_form = std::make_unique<TForm1>(&m_reader, &m_decoder);
        m_life = new MainWindowLife(*m_form);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup()
    {
        m_form.reset();
        ProgramFolder::setPath(QString());
    }

    void residentCard()
    {
        StrInfo info;
        info.name = gbk(u"买买提江·阿不都热合曼·艾合买");
        info.address = gbk(u"新疆维吾尔自治区伊犁哈萨克自治州察布查尔锡伯自治县孙扎齐牛录镇团结路");
        info.id = "440883200008080807";  // the check digit is wrong
        info.issuer = gbk(u"新疆维吾尔自治区伊犁哈萨克自治州公安局");
        info.begin = "2008.08.08";
        info.end = "2028.08.08";
        info.newAddress = gbk(u"广西壮族自治区防城港市东兴市东兴镇北仑大道一百二十八号");
        ResidentCard::Texts texts;
        texts.sex = gbk(u"女");
        texts.nation = gbk(u"柯尔克孜");
        texts.birth = gbk(u"2000年08月08日");
        const QByteArray region = gbk(u"内蒙古自治区呼伦贝尔盟莫力达瓦达斡尔族自治旗----身份证检验码错误");
        m_form->showCard(ShownCard::ofResident(info, texts, region));
        QCOMPARE(m_form->findChild<QLineEdit*>(QStringLiteral("esID"))->text(), QStringLiteral("440883200008080807"));
        const QStringList cut = cutTexts(*m_form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        grabInto(QStringLiteral("main-window-resident.png"));
    }

    void foreignerCard()
    {
        ForeignerInfo info;
        info.englishName = "WOLFESCHLEGELSTEINHAUSEN, MAXIMILIANO WW";
        info.sex = "2";
        info.cardNumber = "SHN440008080808";
        info.nationality = "SHN";
        info.chineseName = gbk(u"沃尔夫施莱格尔施泰因豪森马克");
        info.begin = "20180808";
        info.end = "20280808";
        info.birth = "19900808";
        const auto longestCountry = [](const char*, char* name) {
            const QByteArray shn = gbk(u"圣赫勒拿、阿森松和特里斯坦-达库尼亚群岛");
            std::memcpy(name, shn.constData(), size_t(shn.size()) + 1);
            return 0;
        };
        m_form->showCard(ShownCard::ofForeigner(info, ForeignerCard::DisplayTexts(info, longestCountry)));
        QVERIFY(m_form->findChild<QLabel*>(QStringLiteral("lblFNational"))->text().endsWith(QLatin1String("/SHN")));
        // Each field keeps to its line on the card: none reaches the caption printed above the next one.
        const QStringList column = {QStringLiteral("lblFchineseName"), QStringLiteral("lblFSex"),
                                    QStringLiteral("lblFNational"), QStringLiteral("lblFValidyDate"),
                                    QStringLiteral("lblFissueOrg"), QStringLiteral("lblFCardNo")};
        const int captionBand = 8 * m_form->logicalDpiY() / 96;
        for (int i = 0; i + 1 < column.size(); ++i) {
            const QRect field = m_form->findChild<QLabel*>(column[i])->geometry();
            const QRect next = m_form->findChild<QLabel*>(column[i + 1])->geometry();
            QVERIFY2(field.bottom() < next.top() - captionBand, qPrintable(column[i]));
        }
        const QStringList cut = cutTexts(*m_form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        grabInto(QStringLiteral("main-window-foreigner.png"));
    }

    // The residence permit: its title, the pass number and issue count under the photo, the
    // longest realistic texts besides.
    void permitCard()
    {
        StrInfo info;
        info.name = gbk(u"欧阳家明欧阳家明欧阳家明欧阳");
        info.address = gbk(u"广东省深圳市南山区粤海街道科技园南区高新南七道数字技术园二号楼");
        info.id = "830000197801010047";  // the check digit is wrong
        info.issuer = gbk(u"新疆维吾尔自治区伊犁哈萨克自治州公安局");
        info.begin = "2024-01-01";
        info.end = "2029-01-01";
        info.passNumber = "H12345678";
        info.issueCount = "99";
        ResidentCard::Texts texts;
        texts.sex = gbk(u"男");
        texts.birth = gbk(u"1978年01月01日");
        const QByteArray region = gbk(u"台湾省----身份证检验码错误");
        m_form->showCard(ShownCard::ofPermit(info, texts, region));
        QCOMPARE(m_form->findChild<QLabel*>(QStringLiteral("Label16"))->text(), QStringLiteral("港澳台居民居住证"));
        QCOMPARE(m_form->findChild<QLineEdit*>(QStringLiteral("esPassNum"))->text(), QStringLiteral("H12345678"));
        QVERIFY(m_form->findChild<QLineEdit*>(QStringLiteral("esIssueCount"))->isVisible());
        // The two fields keep between the photo and the card number.
        const QRect photo = m_form->findChild<QLabel*>(QStringLiteral("Image1"))->geometry();
        const QRect number = m_form->findChild<QLineEdit*>(QStringLiteral("esID"))->geometry();
        for (const char* name : {"Label27", "esPassNum", "Label28", "esIssueCount"}) {
            const QRect r = m_form->findChild<QWidget*>(QLatin1String(name))->geometry();
            QVERIFY2(r.top() >= photo.bottom() - 1 && r.bottom() <= number.top() + 1, name);
        }
        const QStringList cut = cutTexts(*m_form);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        grabInto(QStringLiteral("main-window-permit.png"));
    }

    void setupDialog()
    {
        auto* setup = m_form->findChild<TFSetup*>();
        QVERIFY(setup);
        setup->show();
        QVERIFY(QTest::qWaitForWindowExposed(setup));
        const QStringList cut = cutTexts(*setup);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        setup->hide();
    }

private:
    void grabInto(const QString& name)
    {
        const QString shots = qEnvironmentVariable("IDVERA_SHOT_DIR");
        if (!shots.isEmpty())
            m_form->grab().save(shots + u'/' + name);
    }

    QTemporaryDir m_dir;
    FakeDialogs m_dialogs;
    FakePause m_pause;
    ScriptedReader m_reader;
    ScriptedPhotoDecoder m_decoder;
    std::unique_ptr<TForm1> m_form;
    MainWindowLife* m_life = nullptr;
};

QTEST_MAIN(TextFitWalkTest)
#include "TextFitWalkTest.moc"
