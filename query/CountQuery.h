#pragma once
#include <QHash>
#include <QObject>
#include <QString>

// The query window's count data set: one statement that returns one row with the integer
// column tNum. The row handler runs it at every row change, so the answer is kept per
// statement and reused while the database is unchanged: on SQLite the connection's
// total_changes() and PRAGMA data_version tell, cheaply, whether this or any other
// connection has written since. All calls from the UI thread.
class CountQuery : public QObject {
    Q_OBJECT
public:
    explicit CountQuery(const QString& name, QObject* parent = nullptr);

    void attach(const QString& connectionName);
    QString connectionName() const { return m_connection; }
    void setStatement(const QString& statement);
    QString statement() const { return m_statement; }

    // When the database holds table, the statement is answered by shortcut instead (a kept
    // figure that triggers maintain), so that the first count of a session scans nothing either.
    void setShortcut(const QString& statement, const QString& table, const QString& shortcut);
    void copyShortcuts(const CountQuery& from) { m_shortcuts = from.m_shortcuts; }

    bool open(QString* error = nullptr);
    void close() { m_open = false; }
    bool isOpen() const { return m_open; }
    // tNum of the open statement; 0 when closed.
    qint64 tNum() const { return m_open ? m_value : 0; }
    // How many times a statement really went to the database (for the benchmark and tests).
    int executions() const { return m_executions; }

private:
    QString changeStamp() const;

    struct Cached {
        QString stamp;
        qint64 value = 0;
    };
    QString m_connection;
    QString m_statement;
    bool m_open = false;
    qint64 m_value = 0;
    int m_executions = 0;
    QHash<QString, Cached> m_cache;  // statement -> answer
    struct Shortcut {
        QString table;
        QString statement;
    };
    QHash<QString, Shortcut> m_shortcuts;
};
