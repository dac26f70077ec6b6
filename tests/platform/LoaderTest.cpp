#include "OutsideLibraries.h"
#include "ProgramFolder.h"
#include "SdtApi.h"
#include "SdtReaderDevice.h"
#include "SharedLibrary.h"
#include "WltPhotoDecoder.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The loader against a temporary program folder filled per case: a missing or broken library, or
// a missing function, is an error that names the file or the function, never a crash.
class LoaderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;

    void put(const QString& from, const QString& baseName)
    {
        QVERIFY2(QFile::copy(from, SharedLibrary::fileFor(baseName)), qPrintable(from));
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        ProgramFolder::setPath(m_folder->path());
    }

    void cleanupTestCase() { ProgramFolder::setPath({}); }

    void fileIsLookedUpInTheProgramFolderOnly()
    {
        QCOMPARE(SharedLibrary::fileFor(QStringLiteral("sdtapi")), m_folder->path() + QStringLiteral("/libsdtapi.so"));
        // libc is on the system's search path but not in our folder: not found.
        SharedLibrary lib;
        QString error;
        QVERIFY(!lib.load(QStringLiteral("c"), &error));
        QVERIFY(!lib.isLoaded());
    }

    // An installed program: the user's program folder, then the folder-wide vendor folder, then
    // the stand-ins, named by $IDVERA_LIBRARY_PATH; the first folder that has the file wins.
    void libraryFoldersInOrder_data()
    {
        QTest::addColumn<QStringList>("holding");  // folders with a libsdtapi.so: home, vendor, standins
        QTest::addColumn<QString>("loaded");       // the folder it is loaded from ("" none)
        QTest::newRow("user's own first") << QStringList{"home", "vendor", "standins"} << "home";
        QTest::newRow("folder-wide vendor before the stand-in") << QStringList{"vendor", "standins"} << "vendor";
        QTest::newRow("stand-in last") << QStringList{"standins"} << "standins";
        QTest::newRow("user's own without stand-ins") << QStringList{"home"} << "home";
        QTest::newRow("nowhere") << QStringList{} << QString();
    }

    void libraryFoldersInOrder()
    {
        QFETCH(QStringList, holding);
        QFETCH(QString, loaded);
        QTemporaryDir vendor;
        QTemporaryDir standins;
        const QMap<QString, QString> folders{
            {"home", m_folder->path()}, {"vendor", vendor.path()}, {"standins", standins.path()}};
        // an empty entry and a repeated one are passed over
        qputenv("IDVERA_LIBRARY_PATH", QFile::encodeName(vendor.path() + "::" + standins.path() + ":" + vendor.path()));
        for (const QString& f : holding)
            QVERIFY(QFile::copy(QStringLiteral(IDVERA_BIN_DIR "/libsdtapi.so"), folders[f] + "/libsdtapi.so"));

        SharedLibrary lib;
        QString error;
        const bool ok = lib.load(QStringLiteral("sdtapi"), &error);
        qunsetenv("IDVERA_LIBRARY_PATH");
        if (loaded.isEmpty()) {
            QVERIFY(!ok);
            // the message names the program folder's file and every other folder looked in
            for (const QString& part : {m_folder->path() + "/libsdtapi.so", QStringLiteral("not found"), vendor.path(), standins.path()})
                QVERIFY2(error.contains(part), qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(lib.fileName(), folders[loaded] + "/libsdtapi.so");
        QVERIFY(lib.resolve("SDT_OpenPort"));
    }

    void bindErrors_data()
    {
        QTest::addColumn<QString>("sdtapi"); // what lies in the folder as libsdtapi.so ("" none)
        QTest::addColumn<QString>("wltrs");  // ... as libWltRS.so
        QTest::addColumn<QStringList>("errorNames");

        const QString real = QStringLiteral(IDVERA_BIN_DIR "/libsdtapi.so");
        const QString realWlt = QStringLiteral(IDVERA_BIN_DIR "/libWltRS.so");
        const QString partial = QStringLiteral(PARTIAL_READER_LIBRARY);
        const QString garbage = QStringLiteral("garbage");
        QTest::newRow("no reader library") << QString() << realWlt << QStringList{"libsdtapi.so", "not found"};
        QTest::newRow("reader function missing")
            << partial << realWlt << QStringList{"SDT_ReadBaseMsg", "libsdtapi.so"};
        QTest::newRow("reader file not a library") << garbage << realWlt << QStringList{"cannot load", "libsdtapi.so"};
        QTest::newRow("no photo decoder") << real << QString() << QStringList{"libWltRS.so", "not found"};
        QTest::newRow("photo decoder without GetBmp") << real << partial << QStringList{"GetBmp", "libWltRS.so"};
    }

    void bindErrors()
    {
        QFETCH(QString, sdtapi);
        QFETCH(QString, wltrs);
        QFETCH(QStringList, errorNames);
        const auto lay = [this](const QString& from, const QString& baseName) {
            if (from == QLatin1String("garbage")) {
                QFile f(SharedLibrary::fileFor(baseName));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("MZ this is no library");
            } else if (!from.isEmpty()) {
                put(from, baseName);
            }
        };
        lay(sdtapi, QStringLiteral("sdtapi"));
        lay(wltrs, QStringLiteral("WltRS"));

        OutsideLibraries libs;
        QString error;
        QVERIFY(!OutsideLibraries::bind(&libs, &error));
        for (const QString& name : errorNames)
            QVERIFY2(error.contains(name), qPrintable(error));
        QVERIFY(!libs.reader);
        QVERIFY(!libs.photoDecoder);
    }

    void missingFunctionLeavesTableEmpty()
    {
        put(QStringLiteral(PARTIAL_READER_LIBRARY), QStringLiteral("sdtapi"));
        SharedLibrary lib;
        QVERIFY(lib.load(QStringLiteral("sdtapi")));
        SdtApi api;
        QString error;
        QVERIFY(!SdtApi::bind(lib, &api, &error));
        QVERIFY(!api.openPort); // no half-bound table whose other entries could be called
        QCOMPARE(lib.resolve("SDT_ReadBaseMsg"), nullptr);
        QVERIFY(lib.resolve("SDT_OpenPort"));
    }

    void bindsBothFromTheProgramFolder()
    {
        put(QStringLiteral(IDVERA_BIN_DIR "/libsdtapi.so"), QStringLiteral("sdtapi"));
        put(QStringLiteral(IDVERA_BIN_DIR "/libWltRS.so"), QStringLiteral("WltRS"));
        OutsideLibraries libs;
        QString error;
        QVERIFY2(OutsideLibraries::bind(&libs, &error), qPrintable(error));
        QVERIFY(libs.reader);
        QVERIFY(libs.photoDecoder);
        // Without a simulation folder the stand-in reader answers on no port.
        qunsetenv("IDVERA_SIM_DIR");
        QVERIFY(libs.reader->openPort(1001) != 144);
        QCOMPARE(libs.photoDecoder->getBmp("photo.bmp", 2), -2);
    }
};

QTEST_GUILESS_MAIN(LoaderTest)
#include "LoaderTest.moc"
