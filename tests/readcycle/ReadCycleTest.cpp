// The read cycle against a scripted reader and decoder, with a recording display; no widgets.
#include "CardBlocks.h"
#include "FakeDialogs.h"
#include "SmallDisk.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "ReadCycle.h"
#include "ScriptedReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Stands in for the card display by recording every callback: texts, flags and cards go into
// public lists and counters that the tests compare after each cycle.
class RecordingView final : public CardView {
public:
    void setStatus(const QString& text) override { statuses.append(text); }
    void clearCard(bool foreignerToo) override { clears.append(foreignerToo); }
    void showReadTime(const QString& text) override { readTime = text; }
    void alert() override { ++alerts; }
    // Sorts each shown card by its own foreigner() flag, so a test can tell which display the
    // cycle chose; permit cards are expected in the resident list.
    void showCard(const ShownCard& card) override { (card.foreigner() ? foreigner : resident).append(card); }
    void fillTargets(bool foreignerCard) override { fills.append(foreignerCard); }
    // Succeeds only when the BMP named by the cycle exists on disk, so a decode that left no
    // bitmap counts as a failed display rather than a canned success.
    bool showPhoto(const QString& bmpFile, bool foreignerCard) override
    {
        photoFiles.append(bmpFile);
        photoForeigner.append(foreignerCard);
        return QFile::exists(bmpFile);
    }
    void photoShown() override { ++photosShown; }
    void stopPolling() override { ++pollingStopped; }

    QStringList statuses;
    QList<bool> clears;
    QString readTime;
    int alerts = 0;
    QList<ShownCard> resident;
    QList<ShownCard> foreigner;
    QList<bool> fills;
    QStringList photoFiles;
    QList<bool> photoForeigner;
    int photosShown = 0;
    int pollingStopped = 0;
};

// A file that cannot be opened reads as an empty array, so a missing file fails the size or
// content comparison instead of stopping the test.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Drives ReadCycle::ReadCardOnce against a ScriptedReader, a ScriptedPhotoDecoder and
// RecordingView; each test starts from the fixture built in init, and each _data slot feeds rows
// to the slot of the same name without the suffix.
class ReadCycleTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void residentCardReadShownAndFiled();
    void photoDecodedWithPortClosedAroundIt_data();
    void photoDecodedWithPortClosedAroundIt();
    void decoderResultsReported_data();
    void decoderResultsReported();
    void textLengthOtherThan256GivesEmptyFaultyCard();
    void foreignerCardGoesToItsOwnView();
    void permitShownInResidentViewWithItsFields();
    void unsupportedKindNeitherShownNorKept_data();
    void unsupportedKindNeitherShownNorKept();
    void dataFolderThatCannotBeMadeEndsCycleSilently();
    void unusableCardNumberWritesNoRawFile();
    void wltFileThatCannotBeWrittenIsReported();
    void fullDiskIsReportedOnceNamingTheFolder();
    void workFilesLiveOneRead();
    void leftoverWorkFilesRemoved();
    void continuousReading_data();
    void continuousReading();
    void readerDeclaredGoneAfterUnansweredFinds_data();
    void readerDeclaredGoneAfterUnansweredFinds();
    void linkTroubleWithSecurityModuleAnsweringCountsAsFound();
    void selectAndReadFailures();
    void fingerprintLengths_data();
    void fingerprintLengths();
    void autoFillOnlyForSoundCards();

private:
    // Raw card files (.id2, .fg) are expected in the Data folder under the program folder, named
    // after the card number.
    QString dataFile(const QString& name) const { return m_dir->filePath(QStringLiteral("Data/") + name); }
    // One pass of the cycle; its int result is compared either with ReadCycle's named results or
    // with the plain 1 that the tests expect wherever a card was read through.
    int cycle() { return m_cycle->ReadCardOnce(); }

    // Declared so that the cycle, which holds references to the command and the view, is destroyed
    // before them when the test object goes away.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedReader> m_reader;
    std::unique_ptr<ScriptedPhotoDecoder> m_decoder;
    std::unique_ptr<ReaderCommand> m_command;
    std::unique_ptr<RecordingView> m_view;
    std::unique_ptr<ReadCycle> m_cycle;
    std::unique_ptr<FakeDialogs> m_dialogs;
};

void ReadCycleTest::init()
{
    // A fresh temporary folder per test keeps work files, the fixed-name copies and Data/ from one
    // test out of the next.
    m_dir = std::make_unique<QTemporaryDir>();
    // The cycle writes its work files, a.wlt, b.bmp and Data/ under this path, as the assertions
    // below check.
    ProgramFolder::setPath(m_dir->path());
    m_dialogs = std::make_unique<FakeDialogs>();
    m_reader = std::make_unique<ScriptedReader>();
    // With this default each find reports a card; tests that need no card or link trouble queue or
    // set other results.
    m_reader->setDefault(ScriptedReader::StartFindIdCard, 159);
    // The default card is a sound resident text block with a photo.
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo());
    m_decoder = std::make_unique<ScriptedPhotoDecoder>();
    m_command = std::make_unique<ReaderCommand>(m_reader.get());
    // Port 1001 is taken as a USB link in the decoder and reader-gone tables below.
    m_command->setPort(1001);
    m_view = std::make_unique<RecordingView>();
    // The cycle keeps the command and view by reference, which is why cleanup drops it before init
    // replaces them.
    m_cycle = std::make_unique<ReadCycle>(*m_command, *m_view);
    m_cycle->setPhotoDecoder(m_decoder.get());
    // Work files are named from this stem: 101502123.wlt, .bmp and .jpg in the program folder.
    m_cycle->setWorkFileStem(QStringLiteral("101502123"));
    ReadCycleOptions o;
    // Fingerprint and continuous reading start off; tests copy options(), change one field and set
    // it back, so every other default stays in force.
    o.bReadFP = false;
    o.bContinueRead = false;
    m_cycle->setOptions(o);
}

void ReadCycleTest::cleanup()
{
    // Reset first so the cycle never outlives the command and view it refers to, which the next
    // init replaces.
    m_cycle.reset();
    m_dialogs.reset();
    // An empty path leaves nothing pointing into the temporary folder that is deleted when init
    // replaces m_dir.
    ProgramFolder::setPath(QString());
}

void ReadCycleTest::residentCardReadShownAndFiled()
{
    // A full read calls find, select and the base read in that order, shows one status, clears
    // both displays (true) and alerts once.
    QCOMPARE(cycle(), int(ReadCycle::Read));
    QCOMPARE(m_reader->functions().mid(0, 3),
             (QList<ScriptedReader::Function>{ScriptedReader::StartFindIdCard, ScriptedReader::SelectIdCard,
                                              ScriptedReader::ReadBaseMsg}));
    QCOMPARE(m_view->statuses, QStringList{QStringLiteral("正在读卡...")});
    QCOMPARE(m_view->clears, QList<bool>{true});
    QCOMPARE(m_view->alerts, 1);
    // Read time is two digits, a colon and three digits, for example 04:512.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d\\d$")).match(m_view->readTime).hasMatch());

    QCOMPARE(m_view->resident.size(), 1);
    const ShownCard& shown = m_view->resident.first();
    QCOMPARE(shown.name, QStringLiteral("张伟"));
    QCOMPARE(shown.birthDate, QByteArray("1990-03-07"));
    QCOMPARE(shown.number, QStringLiteral("11010119900307002X"));
    QCOMPARE(shown.nation, QStringLiteral("汉族"));
    // A sound card leaves the faulty flag clear and raises no dialog.
    QVERIFY(!m_cycle->CardDataFaulty);
    QVERIFY(m_dialogs->shown.isEmpty());

    // The frame laid out as the reader's own: lengths big-endian, then the text block.
    const unsigned char* frame = m_cycle->frame();
    // Bytes 10 to 13 hold two big-endian 16-bit lengths: 256 is 0x01 0x00 and 1024 is 0x04 0x00;
    // the text block follows from byte 14.
    QCOMPARE(int(frame[10]) << 8 | frame[11], 256);
    QCOMPARE(int(frame[12]) << 8 | frame[13], 1024);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame + 14), 256), CardBlocks::residentBlock());

    // Raw data, working files and fixed-name copies.
    const QByteArray id2 = fileBytes(dataFile(QStringLiteral("11010119900307002X.id2")));
    // The raw file is the 256-byte text block followed by the 1024-byte photo, 1280 bytes in all.
    QCOMPARE(id2.size(), 1280);
    QCOMPARE(id2.left(256), CardBlocks::residentBlock());
    QCOMPARE(id2.mid(256), CardBlocks::photo());
    QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("101502123.wlt"))), CardBlocks::photo());
    // The photo is also kept under the fixed names a.wlt and b.bmp; the stem BMP is gone after the
    // read while the stem JPEG stays, 102 by 126 pixels.
    QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("a.wlt"))), CardBlocks::photo());
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("b.bmp"))));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("101502123.bmp"))));
    const QImage jpeg(m_dir->filePath(QStringLiteral("101502123.jpg")), "JPG");
    QCOMPARE(jpeg.size(), QSize(102, 126));
    // The photo was shown once, flagged as a resident card.
    QCOMPARE(m_view->photoForeigner, QList<bool>{false});
    QCOMPARE(m_view->photosShown, 1);
}

void ReadCycleTest::photoDecodedWithPortClosedAroundIt_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("linkKind");
    // Rows give the port and the link kind the decoder must receive: 1001 gives 2, serial ports 3
    // and 1000 give 1.
    QTest::newRow("USB") << 1001 << 2;
    QTest::newRow("serial") << 3 << 1;
    QTest::newRow("serial above 16") << 1000 << 1;
}

void ReadCycleTest::photoDecodedWithPortClosedAroundIt()
{
    QFETCH(int, port);
    QFETCH(int, linkKind);
    m_command->setPort(port);
    // Whatever the port, the reader's last two calls are ClosePort then OpenPort, and the decoder
    // runs once with the stem .wlt path in local 8-bit encoding and the photo bytes as input.
    QCOMPARE(cycle(), 1);
    const QList<ScriptedReader::Function> f = m_reader->functions();
    QCOMPARE(f.mid(f.size() - 2),
             (QList<ScriptedReader::Function>{ScriptedReader::ClosePort, ScriptedReader::OpenPort}));
    QCOMPARE(m_decoder->calls.size(), 1);
    QCOMPARE(m_decoder->calls.first().linkKind, linkKind);
    QCOMPARE(QString::fromLocal8Bit(m_decoder->calls.first().path), m_dir->filePath(QStringLiteral("101502123.wlt")));
    QCOMPARE(m_decoder->calls.first().input, CardBlocks::photo());
}

void ReadCycleTest::decoderResultsReported_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    // Each decoder result maps to one warning text; -5 must raise no dialog at all.
    QTest::newRow("0") << 0 << QStringLiteral("调用sdtapi.dll错误");
    QTest::newRow("-1") << -1 << QStringLiteral("相片解码错误");
    QTest::newRow("-2") << -2 << QStringLiteral("wlt文件后缀错误");
    QTest::newRow("-3") << -3 << QStringLiteral("wlt文件打开错误");
    QTest::newRow("-4") << -4 << QStringLiteral("wlt文件格式错误");
    QTest::newRow("-6") << -6 << QStringLiteral("设备连接错误");
    QTest::newRow("-5 silent") << -5 << QString();
}

void ReadCycleTest::decoderResultsReported()
{
    QFETCH(int, result);
    QFETCH(QString, message);
    // The queued result is what this cycle's single decode returns.
    m_decoder->results.enqueue(result);
    QCOMPARE(cycle(), 1);  // a photo that fails never changes the result
    if (message.isEmpty()) {
        QVERIFY(m_dialogs->shown.isEmpty());
    } else {
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->shown.first().caption, QStringLiteral("警告信息"));
        QCOMPARE(m_dialogs->shown.first().icon, Dialogs::Icon::Warning);
    }
    // A failed decode shows no photo and leaves no stem JPEG, but the raw .id2 is still written.
    QCOMPARE(m_view->photosShown, 0);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("101502123.jpg"))));
    QVERIFY(QFile::exists(dataFile(QStringLiteral("11010119900307002X.id2"))));
}

void ReadCycleTest::textLengthOtherThan256GivesEmptyFaultyCard()
{
    // A 255-byte text block is one short of the 256 the cycle accepts.
    m_reader->setCard(CardBlocks::residentBlock().left(255), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    // The card is still shown, with empty fields, under an error dialog, and the frame from byte
    // 10 to FrameSize is zeroed, lengths included.
    QVERIFY(m_cycle->CardDataFaulty);
    QCOMPARE(m_view->resident.size(), 1);
    QVERIFY(m_view->resident.first().name.isEmpty());
    QVERIFY(m_view->resident.first().number.isEmpty());
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("卡数据有错，部分数据为空，请检查！")});
    QCOMPARE(m_dialogs->shown.first().icon, Dialogs::Icon::Error);
    for (int i = 10; i < ReaderCommand::FrameSize; ++i)
        QCOMPARE(int(m_cycle->frame()[i]), 0);
    // No card number: no stray ".id2" in Data/; the photo is still decoded.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("Data"))).entryList(QDir::Files), QStringList());
    QCOMPARE(m_view->photosShown, 1);
}

void ReadCycleTest::foreignerCardGoesToItsOwnView()
{
    m_reader->setCard(CardBlocks::foreignerBlock(), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    QVERIFY(m_view->resident.isEmpty());
    QCOMPARE(m_view->foreigner.size(), 1);
    // Foreigner cards are filed under their foreigner number, and the birth date comes out with
    // dashes like resident dates.
    QCOMPARE(m_view->foreigner.first().foreignerNumber, QStringLiteral("CAN110090030101"));
    QCOMPARE(m_cycle->strInfo.birth, QByteArray("1980-01-15"));
    QVERIFY(m_cycle->lastWasForeigner());
    QVERIFY(QFile::exists(dataFile(QStringLiteral("CAN110090030101.id2"))));
    QCOMPARE(m_view->photoForeigner, QList<bool>{true});
}

void ReadCycleTest::permitShownInResidentViewWithItsFields()
{
    ReadCycleOptions o = m_cycle->options();
    // AutoFill on so the test can see that a permit gets fillTargets(false), the same as a
    // resident card.
    o.AutoFill = true;
    m_cycle->setOptions(o);
    // The region text is built by the supplied callback from the card number, so the test can
    // check which number it was given.
    m_cycle->setRegionText([](const QByteArray& number) { return "region of " + number; });
    m_reader->setCard(CardBlocks::permitBlock(), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    QVERIFY(!m_cycle->CardDataFaulty);
    QVERIFY(m_dialogs->shown.isEmpty());
    QCOMPARE(m_view->resident.size(), 1);
    const ShownCard& shown = m_view->resident.first();
    QVERIFY(shown.permit());
    // Permits are told by kind code J; they carry a pass number and issue count and no nation.
    QCOMPARE(shown.kindCode(), QStringLiteral("J"));
    QCOMPARE(shown.name, QStringLiteral("陈家明"));
    QCOMPARE(shown.number, QStringLiteral("810000199003070023"));
    QVERIFY(shown.nation.isEmpty());
    QCOMPARE(shown.passNumber, QStringLiteral("H12345678"));
    QCOMPARE(shown.issueCount, QStringLiteral("01"));
    QCOMPARE(shown.region, QStringLiteral("region of 810000199003070023"));
    QCOMPARE(shown.birthDate, QByteArray("1990-03-07"));
    QCOMPARE(m_view->fills, QList<bool>{false});
    QVERIFY(QFile::exists(dataFile(QStringLiteral("810000199003070023.id2"))));
    QCOMPARE(m_view->photoForeigner, QList<bool>{false});
}

void ReadCycleTest::unsupportedKindNeitherShownNorKept_data()
{
    QTest::addColumn<QString>("kind");
    // Rows: an unknown letter, the permit letter in lower case, and a digit; only upper-case J is
    // accepted.
    QTest::newRow("K") << "K";
    QTest::newRow("lower-case j") << "j";
    QTest::newRow("digit") << "1";
}

void ReadCycleTest::unsupportedKindNeitherShownNorKept()
{
    QFETCH(QString, kind);
    ReadCycleOptions o = m_cycle->options();
    o.AutoFill = true;
    m_cycle->setOptions(o);
    QCOMPARE(cycle(), 1);  // a sound resident card first: nothing of it may stay
    m_view->resident.clear();
    m_view->fills.clear();
    CardBlocks::Permit odd;  // every field sound, only the kind unknown
    odd.kind = kind;
    odd.number = QStringLiteral("810000199208150019");
    m_reader->setCard(CardBlocks::permitBlock(odd), CardBlocks::photo());
    // An unknown kind ends the cycle with UnsupportedKind: faulty flag set, the earlier card's id
    // cleared, nothing shown or filled, one error dialog and no .id2 for the new number.
    QCOMPARE(cycle(), int(ReadCycle::UnsupportedKind));
    QVERIFY(m_cycle->CardDataFaulty);
    QVERIFY(m_cycle->strInfo.id.isEmpty());
    QVERIFY(m_view->resident.isEmpty());
    QVERIFY(m_view->foreigner.isEmpty());
    QVERIFY(m_view->fills.isEmpty());
    QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("不支持的证件类型")});
    QCOMPARE(m_dialogs->shown.first().icon, Dialogs::Icon::Error);
    QVERIFY(!QFile::exists(dataFile(QStringLiteral("810000199208150019.id2"))));
    QCOMPARE(m_view->photosShown, 1);  // the first card's only
}

void ReadCycleTest::dataFolderThatCannotBeMadeEndsCycleSilently()
{
    // A plain file named Data stops the folder from being made.
    QFile blocker(m_dir->filePath(QStringLiteral("Data")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The cycle still reports a read but decodes and shows no photo and raises no dialog.
    QCOMPARE(cycle(), 1);
    QVERIFY(m_decoder->calls.isEmpty());
    QCOMPARE(m_view->photosShown, 0);
    QVERIFY(m_dialogs->shown.isEmpty());

    // Without the raw-data option the folder is not needed.
    ReadCycleOptions o = m_cycle->options();
    // The first half depends on bSaveSrv being on by default; clearing it lets the decoder run
    // once.
    o.bSaveSrv = false;
    m_cycle->setOptions(o);
    QCOMPARE(cycle(), 1);
    QCOMPARE(m_decoder->calls.size(), 1);
}

void ReadCycleTest::unusableCardNumberWritesNoRawFile()
{
    CardBlocks::Resident r;
    // A number with path separators must not be turned into a file name, inside Data/ or out of
    // it.
    r.number = QStringLiteral("../../escaped");
    m_reader->setCard(CardBlocks::residentBlock(r), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("../escaped.id2"))));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("Data"))).entryList(QDir::Files), QStringList());
}

void ReadCycleTest::wltFileThatCannotBeWrittenIsReported()
{
    // A directory occupying the stem .wlt name makes the photo file unwritable; the cycle reports
    // it and still writes the raw .id2.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("101502123.wlt")));
    QCOMPARE(cycle(), 1);
    QVERIFY(m_dialogs->texts().contains(QStringLiteral("Wlt文件创建错误，请检查是否被占用！")));
    QVERIFY(QFile::exists(dataFile(QStringLiteral("11010119900307002X.id2"))));
}

// The program folder's disk is full: one message that says so, not the decoder's.
void ReadCycleTest::fullDiskIsReportedOnceNamingTheFolder()
{
    // SmallDisk supplies a small mounted filesystem; where it cannot be mounted the test is
    // skipped with its reason.
    SmallDisk disk(256);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.reason()));
    ProgramFolder::setPath(disk.path());
    // Once the disk is full the single dialog names the disk's path, the decoder is never called
    // and no photo is shown.
    QVERIFY(disk.fill());
    QCOMPARE(cycle(), 1);  // the card itself was read and is shown
    QCOMPARE(m_dialogs->texts(),
             QStringList{QStringLiteral("磁盘已满：%1 没有剩余空间，请清理磁盘！").arg(disk.path())});
    QVERIFY(m_decoder->calls.isEmpty());
    QCOMPARE(m_view->photosShown, 0);
    // Points the program folder back at the temporary folder before the small disk goes out of
    // scope.
    ProgramFolder::setPath(m_dir->path());
}

void ReadCycleTest::workFilesLiveOneRead()
{
    const QString jpg = m_dir->filePath(QStringLiteral("101502123.jpg"));
    // A faulty card with a photo: shown, decoded, never stored, so its JPEG stays behind.
    CardBlocks::Resident faulty;
    // Nation 00 is enough to set the faulty flag.
    faulty.nation = QStringLiteral("00");
    m_reader->setCard(CardBlocks::residentBlock(faulty), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    QVERIFY(m_cycle->CardDataFaulty);
    QVERIFY(QFile::exists(jpg));

    // The next card's photo does not decode: no photo of the earlier card may stand in for it.
    m_reader->setCard(CardBlocks::residentBlock(), QByteArray(1024, '\x11'));
    // -4 is one of the failing decoder results tested earlier; after it no stem JPEG or BMP may
    // remain, and the .wlt holds the new 0x11 bytes.
    m_decoder->results.enqueue(-4);
    QCOMPARE(cycle(), 1);
    QVERIFY(!m_cycle->CardDataFaulty);
    QVERIFY(!QFile::exists(jpg));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("101502123.bmp"))));
    QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("101502123.wlt"))), QByteArray(1024, '\x11'));

    // removeWorkFiles deletes all three stem files, .wlt included.
    m_cycle->removeWorkFiles();
    for (const char* e : {".wlt", ".bmp", ".jpg"})
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("101502123") + QLatin1String(e))));
}

void ReadCycleTest::leftoverWorkFilesRemoved()
{
    // Removed: nine-digit names with .jpg, .wlt or .bmp, the extension matched without regard to
    // case, as 101502123.JPG shows.
    const QStringList leftovers = {QStringLiteral("093000123.jpg"), QStringLiteral("093000123.wlt"),
                                   QStringLiteral("235959999.bmp"), QStringLiteral("101502123.JPG")};
    // Kept: the fixed-name copies, other names, an eight-digit stem, another extension and the
    // database file.
    const QStringList kept = {QStringLiteral("a.wlt"), QStringLiteral("b.bmp"), QStringLiteral("photo.jpg"),
                              QStringLiteral("12345678.jpg"), QStringLiteral("093000123.txt"),
                              QStringLiteral("qlid.mdb")};
    for (const QString& name : leftovers + kept) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("123456789.jpg")));  // a folder is not a work file
    ReadCycle::RemoveLeftoverWorkFiles();
    for (const QString& name : leftovers)
        QVERIFY2(!QFile::exists(m_dir->filePath(name)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFile::exists(m_dir->filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("123456789.jpg"))).isDir());
}

void ReadCycleTest::continuousReading_data()
{
    // Rows run the same sequence with continuous reading on and off.
    QTest::addColumn<bool>("continueRead");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void ReadCycleTest::continuousReading()
{
    QFETCH(bool, continueRead);
    ReadCycleOptions o = m_cycle->options();
    o.bContinueRead = continueRead;
    m_cycle->setOptions(o);
    QCOMPARE(cycle(), 1);
    // After a read the command remembers that the card is still on.
    QVERIFY(m_command->cardStillOn());
    // Records cleared so the counts below cover only the two repeat cycles.
    m_reader->clearCalls();
    m_view->clears.clear();
    m_view->alerts = 0;
    m_decoder->calls.clear();
    // The same card still lying there: read again, but neither shown nor checked again.
    const int again = continueRead ? int(ReadCycle::StillThere) : 1;
    QCOMPARE(cycle(), again);
    QCOMPARE(cycle(), again);
    // With continuous reading each repeat calls only the base read and returns StillThere; without
    // it each is a full read with find, select, a clear, an alert, a new shown card (3 in all) and
    // a decode.
    const int finds = m_reader->count(ScriptedReader::StartFindIdCard);
    const int selects = m_reader->count(ScriptedReader::SelectIdCard);
    QCOMPARE(m_reader->count(ScriptedReader::ReadBaseMsg), 2);
    QCOMPARE(finds, continueRead ? 0 : 2);
    QCOMPARE(selects, continueRead ? 0 : 2);
    QCOMPARE(m_view->clears, continueRead ? QList<bool>{} : (QList<bool>{true, true}));
    QCOMPARE(m_view->alerts, continueRead ? 0 : 2);
    QCOMPARE(m_view->resident.size(), continueRead ? 1 : 3);
    QCOMPARE(m_decoder->calls.size(), continueRead ? 0 : 2);

    // Another card laid in its place without a lift is a new read; the continuous read clears
    // the resident display only.
    CardBlocks::Resident other;
    other.name = QStringLiteral("李四");
    m_reader->setCard(CardBlocks::residentBlock(other), CardBlocks::photo());
    m_view->clears.clear();
    // Alerts are not reset before this read, so on gives 0 + 1 = 1 and off gives 2 + 1 = 3.
    QCOMPARE(cycle(), 1);
    QCOMPARE(m_view->clears, QList<bool>{!continueRead});
    QCOMPARE(m_view->alerts, continueRead ? 1 : 3);
    QCOMPARE(m_view->resident.last().name, QStringLiteral("李四"));
    // The new card, left lying, is again treated as still there.
    QCOMPARE(cycle(), again);

    // A failed continuous read falls back to find and select.
    m_reader->clearCalls();
    // 65 from the base read is a failure; with continuous reading the cycle then tries a find,
    // which 128 answers with no card, and the command forgets the card.
    m_reader->queue(ScriptedReader::ReadBaseMsg, 65);
    if (continueRead) {
        m_reader->queue(ScriptedReader::StartFindIdCard, 128);
        QCOMPARE(cycle(), int(ReadCycle::NoCard));
        QVERIFY(!m_command->cardStillOn());
        QCOMPARE(m_reader->functions(), (QList<ScriptedReader::Function>{ScriptedReader::ReadBaseMsg,
                                                                         ScriptedReader::StartFindIdCard}));
    }
}

void ReadCycleTest::readerDeclaredGoneAfterUnansweredFinds_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("goneAt");  // 0: never
    // Rows: the number of unanswered finds after which the reader is declared gone; USB at 15,
    // serial ports 1 to 16 at 3, ports 17 and 1000 never within the 20 tries.
    QTest::newRow("USB") << 1001 << 15;
    QTest::newRow("serial 1") << 1 << 3;
    QTest::newRow("serial 16") << 16 << 3;
    QTest::newRow("serial 17") << 17 << 0;
    QTest::newRow("serial 1000") << 1000 << 0;
}

void ReadCycleTest::readerDeclaredGoneAfterUnansweredFinds()
{
    QFETCH(int, port);
    QFETCH(int, goneAt);
    m_command->setPort(port);
    m_reader->setDefault(ScriptedReader::StartFindIdCard, 1);  // link trouble ...
    m_reader->setDefault(ScriptedReader::GetSamStatus, 1);     // ... and no security module
    // Each cycle short of the threshold returns NoCard without stopping polling; at the threshold
    // the result is ReaderGone and polling is stopped once.
    for (int n = 1; n <= 20; ++n) {
        const int r = cycle();
        if (n == goneAt) {
            QCOMPARE(r, int(ReadCycle::ReaderGone));
            QCOMPARE(m_view->pollingStopped, 1);
            break;
        }
        QCOMPARE(r, int(ReadCycle::NoCard));
        QCOMPARE(m_view->pollingStopped, 0);
    }
    // The absent count equals the number of cycles run: goneAt, or 20 when the reader is never
    // declared gone.
    QCOMPARE(m_cycle->absentCount(), goneAt ? goneAt : 20);

    // A found card resets the count.
    m_reader->setDefault(ScriptedReader::StartFindIdCard, 159);
    QCOMPARE(cycle(), 1);
    QCOMPARE(m_cycle->absentCount(), 0);
}

void ReadCycleTest::linkTroubleWithSecurityModuleAnsweringCountsAsFound()
{
    // Find result 2 while the security module answers is treated as a card found, so select runs,
    // its failure gives SelectFailed, and the absent count stays 0.
    m_reader->queue(ScriptedReader::StartFindIdCard, 2);
    m_reader->queue(ScriptedReader::SelectIdCard, 1);
    QCOMPARE(cycle(), int(ReadCycle::SelectFailed));
    QCOMPARE(m_reader->functions(),
             (QList<ScriptedReader::Function>{ScriptedReader::StartFindIdCard, ScriptedReader::GetSamStatus,
                                              ScriptedReader::SelectIdCard}));
    QCOMPARE(m_cycle->absentCount(), 0);
    // Find result 3 leads on to a full read.
    m_reader->queue(ScriptedReader::StartFindIdCard, 3);
    QCOMPARE(cycle(), 1);
}

void ReadCycleTest::selectAndReadFailures()
{
    // Select 0 gives SelectFailed, base read 65 gives ReadFailed and clears the card-still-on
    // mark, find 128 gives NoCard; none of these alerts or shows a card.
    m_reader->queue(ScriptedReader::SelectIdCard, 0);
    QCOMPARE(cycle(), int(ReadCycle::SelectFailed));
    m_reader->queue(ScriptedReader::ReadBaseMsg, 65);
    QCOMPARE(cycle(), int(ReadCycle::ReadFailed));
    QVERIFY(!m_command->cardStillOn());
    m_reader->setDefault(ScriptedReader::StartFindIdCard, 128);
    QCOMPARE(cycle(), int(ReadCycle::NoCard));
    QCOMPARE(m_view->alerts, 0);
    QVERIFY(m_view->resident.isEmpty());
}

void ReadCycleTest::fingerprintLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("fgFiles");
    // Rows: fingerprint length, the cycle result expected, and whether the two .fg files are
    // written: 0 gives 3 without files, 1 byte gives 3 with files, 1024 gives 2 with files, 1280
    // gives 2 without.
    QTest::newRow("none") << 0 << 3 << false;
    QTest::newRow("one byte") << 1 << 3 << true;
    QTest::newRow("two records") << 1024 << 2 << true;
    QTest::newRow("1280") << 1280 << 2 << false;
}

void ReadCycleTest::fingerprintLengths()
{
    QFETCH(int, length);
    QFETCH(int, result);
    QFETCH(bool, fgFiles);
    QByteArray fp(length, '\0');
    // Bytes run 1 to 250 and repeat, never 0, so zero padding in the .fg files is told apart from
    // data.
    for (int i = 0; i < length; ++i)
        fp[i] = char(1 + i % 250);
    m_reader->setCard(CardBlocks::residentBlock(), CardBlocks::photo(), fp);
    ReadCycleOptions o = m_cycle->options();
    o.bReadFP = true;
    m_cycle->setOptions(o);
    QCOMPARE(cycle(), result);
    // With bReadFP the cycle uses the fingerprint read in place of the base read.
    QCOMPARE(m_reader->count(ScriptedReader::ReadBaseFpMsg), 1);
    QCOMPARE(m_reader->count(ScriptedReader::ReadBaseMsg), 0);
    const QByteArray id2 = fileBytes(dataFile(QStringLiteral("11010119900307002X.id2")));
    // The fingerprint bytes follow the 1280 text and photo bytes in the .id2, whatever their
    // length.
    QCOMPARE(id2.size(), 1280 + length);
    QCOMPARE(id2.mid(1280), fp);
    QCOMPARE(QFile::exists(dataFile(QStringLiteral("11010119900307002X_1.fg"))), fgFiles);
    QCOMPARE(QFile::exists(dataFile(QStringLiteral("11010119900307002X_2.fg"))), fgFiles);
    if (fgFiles) {
        QByteArray padded = fp;
        // Pad to 1024 bytes, then split in two: one byte becomes that byte plus 1023 zeros, _1.fg
        // the first 512 and _2.fg the next 512.
        padded.append(QByteArray(1024 - qMin(1024, int(padded.size())), '\0'));
        QCOMPARE(fileBytes(dataFile(QStringLiteral("11010119900307002X_1.fg"))), padded.left(512));
        QCOMPARE(fileBytes(dataFile(QStringLiteral("11010119900307002X_2.fg"))), padded.mid(512, 512));
    }
}

void ReadCycleTest::autoFillOnlyForSoundCards()
{
    ReadCycleOptions o = m_cycle->options();
    o.AutoFill = true;
    m_cycle->setOptions(o);
    // The sound resident card gives fill false, the foreigner card true, and the faulty one with
    // an empty address none, so fills is {false, true}.
    QCOMPARE(cycle(), 1);
    m_reader->setCard(CardBlocks::foreignerBlock(), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    CardBlocks::Resident faulty;
    faulty.address.clear();
    m_reader->setCard(CardBlocks::residentBlock(faulty), CardBlocks::photo());
    QCOMPARE(cycle(), 1);
    QVERIFY(m_cycle->CardDataFaulty);
    QCOMPARE(m_view->fills, (QList<bool>{false, true}));
}

// Runs the test object under a QCoreApplication; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ReadCycleTest)
#include "ReadCycleTest.moc"
