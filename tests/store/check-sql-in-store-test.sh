#!/usr/bin/env bash
# scripts/check-sql-in-store.sh over a small tree: each line below is the only source of a room;
# the check must fail on a statement or database access and stay quiet on everything else.
#   tests/store/check-sql-in-store-test.sh SOURCE_ROOT
set -uo pipefail
check="$1/scripts/check-sql-in-store.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

expect() {  # expect found|quiet ROOM LINE
    rm -rf "${tree:?}"/*
    mkdir -p "$tree/$2"
    printf '%s\n' "$3" >"$tree/$2/Case.cpp"
    if bash "$check" "$tree" >/dev/null 2>&1; then got=quiet; else got=found; fi
    if [ "$got" != "$1" ]; then
        echo "FAIL: expected $1, got $got: $2: $3"
        failures=$((failures + 1))
    fi
}

# statements and access
expect found query 'const QString s = QStringLiteral("SELECT a, b FROM citizen");'
expect found reports '    "select citizen.IDCardNum as IDCardNum,CardTime,Name,sex,"'
expect found query '    "SELECT IDCardNum, Name,englishName, sex, Folk, "'
expect found query 'q.exec(QStringLiteral("Select Count(citizen.IDCardNum) AS tNum FROM citizen"));'
expect found query 'q.exec(QStringLiteral("SELECT * FROM kinds"));'
expect found app 'q.exec("Delete From Citizen");'
expect found service 'q.exec("INSERT INTO CardTime (IDCardNum) VALUES (?)");'
expect found fill 'q.exec("UPDATE citizen SET Photo=:Photo WHERE rowid=:rowid");'
expect found platform 'q.exec("PRAGMA data_version");'
expect found card 'q.exec("CREATE INDEX IF NOT EXISTS x ON citizen (Name)");'
expect found settings 'q.exec("alter table CardTime add COLUMN fp1 INTEGER");'
expect found query 'clause = QStringLiteral(" ORDER BY ") + field;'
expect found query '"where cardtime.IDCardNum=citizen.IDCardNum select x from cardtime"'
expect found fingerprint '    QSqlQuery q(db);'
expect found nationality 'QSqlDatabase db = QSqlDatabase::database(name, false);'
expect found query 'QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);'
# not statements
expect quiet card 'if (m_reader.run(ReaderCommand::Select, m_frame) != 1)'
expect quiet app '// Digits only: Tab, Enter, Escape, Delete, Backspace and'
expect quiet app 'status(QStringLiteral("Select a reader, then update the settings"));'
expect quiet app 'error(QStringLiteral("Update failed: disk full"));'
expect quiet query 'm_idSet->setFilterText(QStringLiteral("(Name LIKE '"'"'张*'"'"')"));'
expect quiet query 'warn(QStringLiteral("请选择要删除的记录"));'
expect quiet reports 'o->setText(QStringLiteral("Create a report from the template"));'
expect quiet query 'RecordSource source = store.records();'
# outside the rooms searched
expect quiet tools 'q.exec(QStringLiteral("SELECT BM, DQ FROM AllID"));'
expect quiet bench 'q.exec(QStringLiteral("INSERT INTO citizen (IDCardNum) VALUES (?)"));'
expect quiet store 'q.exec(QStringLiteral("SELECT idcount FROM CitizenCount"));'

[ $failures -eq 0 ] && echo "all cases as expected"
exit $((failures > 0))
