#pragma once
// Validates service messages against the shipped schema with a real JSON Schema validator
// (python3-jsonschema), so that the schema file and the messages cannot drift apart unseen.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline bool validatesAgainstSchema(const QList<QByteArray>& documents, QString* why)
{
    QTemporaryDir dir;
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import json,sys,jsonschema\n"
                                    "schema=json.load(open(sys.argv[1]))\n"
                                    "v=jsonschema.Draft202012Validator(schema)\n"
                                    "for p in sys.argv[2:]:\n"
                                    "    v.validate(json.load(open(p,encoding='utf-8')))\n"),
                     QStringLiteral(IDVERA_SOURCE_DIR "/service/card-message.schema.json")};
    for (int i = 0; i < documents.size(); ++i) {
        QFile f(dir.filePath(QString::number(i)));
        f.open(QIODevice::WriteOnly);
        f.write(documents[i]);
        args.append(f.fileName());
    }
    QProcess p;
    p.start(QStringLiteral("python3"), args);
    p.waitForFinished(30000);
    *why = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
