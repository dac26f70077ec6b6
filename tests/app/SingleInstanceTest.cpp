// One program per user: the lock and the socket in the runtime folder, and a later start asking
// the running one to come forward.
#include "SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void livesInTheUsersRuntimeFolder();
    void laterStartAsksTheRunningOneForward();
    void leftoversOfADeadProgramAreTakenOver();
};

void SingleInstanceTest::livesInTheUsersRuntimeFolder()
{
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance instance;
    QCOMPARE(instance.lockPath(), runtime.filePath(QStringLiteral("QL900.lock")));
    QVERIFY(instance.claim());
    QVERIFY(QFile::exists(instance.lockPath()));
    QVERIFY(QFile::exists(instance.socketPath()));
    // Another user's runtime folder is another instance.
    QTemporaryDir otherUser;
    QVERIFY(SingleInstance(otherUser.path()).claim());
}

void SingleInstanceTest::laterStartAsksTheRunningOneForward()
{
    QTemporaryDir runtime;
    SingleInstance running(runtime.path());
    QVERIFY(running.claim());
    QSignalSpy asked(&running, &SingleInstance::activationRequested);
    {
        SingleInstance later(runtime.path());
        QVERIFY(!later.claim());
    }
    QTRY_COMPARE(asked.size(), 1);
}

void SingleInstanceTest::leftoversOfADeadProgramAreTakenOver()
{
    QTemporaryDir runtime;
    // A lock naming a process that is gone and the socket file it left.
    QFile lock(runtime.filePath(QStringLiteral("QL900.lock")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write("999999999\nidvera\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QFile socket(runtime.filePath(QStringLiteral("QL900.socket")));
    QVERIFY(socket.open(QIODevice::WriteOnly));
    socket.close();
    SingleInstance instance(runtime.path());
    QVERIFY(instance.claim());
    QSignalSpy asked(&instance, &SingleInstance::activationRequested);
    QVERIFY(!SingleInstance(runtime.path()).claim());
    QTRY_COMPARE(asked.size(), 1);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
