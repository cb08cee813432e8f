// Query rules, the account-period dataset and the data module's connection.
#include "TestSupport.h"

#include "db/Query.h"
#include "db/Statements.h"
#include "host/AccountDataset.h"
#include "host/Functions.h"
#include "host/Mainmodule.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QtTest>
#include <ctime>

using TestSupport::TestEnv;

class TestDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryBindsNamesAndReadsByAnyCase();
    void queryEmptyResultsAndErrors();
    void dateTimesRoundTrip();
    void accountDatasetBrowseAppendPostCancelDelete();
    void accountDatasetRefusesDuplicateMonth();
    void twoWorkstationsCreateTheSameMonth();
    void dateTimesKeepWallClockInAnyZone_data();
    void dateTimesKeepWallClockInAnyZone();
    void oldMonthSchemesComeInTheSameOrder();
    void dataModuleFailureMessages_data();
    void dataModuleFailureMessages();
    void dataModuleReadsDatabaseSection();
    void severalServers();
    void functions();
};

void TestDb::queryBindsNamesAndReadsByAnyCase()
{
    TestEnv env;
    env.createDatabase();
    env.exec(QStringLiteral("INSERT INTO Users (User_id, username, password, isNew, IsStop) VALUES (?,?,?,?,?)"),
        { QStringLiteral("7"), QStringLiteral("O'Brien"), QStringLiteral("pw"), 0, 0 });
    env.exec(QStringLiteral("INSERT INTO Users (User_id, username, password, isNew, IsStop) VALUES (?,?,?,?,?)"),
        { QStringLiteral("8"), QStringLiteral("O"), QStringLiteral("x"), false, true }); // flags as 0 and 1
    env.exec(QStringLiteral("INSERT INTO Users (User_id, username, password, isNew, IsStop) VALUES (?,?,?,?,?)"),
        { QStringLiteral("9"), QStringLiteral("o'brien"), QStringLiteral("y"), 0, 0 });

    // A quote stays inside the value: exactly that operator, by exact name.
    Db::Query q(env.db(), Db::sqlUserByName);
    q.bind(QStringLiteral("username"), QStringLiteral("O'Brien"));
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.text(QStringLiteral("User_id")), QStringLiteral("7"));
    for (const char16_t* name : { u"password", u"Password", u"PassWord" })
        QCOMPARE(q.text(QString::fromUtf16(name)), QStringLiteral("pw"));
    QCOMPARE(q.text(QStringLiteral("UserName")), QStringLiteral("O'Brien"));
    QCOMPARE(q.text(QStringLiteral("IsNew")), QStringLiteral("0"));

    // Injection attempts select nothing and change nothing.
    for (const char16_t* evil : { u"' or '1'='1", u"x'; DELETE FROM Users; --" }) {
        Db::Query attack(env.db(), Db::sqlUserByName);
        attack.bind(QStringLiteral("username"), QString::fromUtf16(evil));
        QCOMPARE(attack.open().rowCount(), 0);
    }
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM Users")).toInt(), 3);

    // Stopped operators are not returned by the active-operator look-up.
    Db::Query active(env.db(), Db::sqlActiveUserByName);
    active.bind(QStringLiteral("username"), QStringLiteral("O"));
    QCOMPARE(active.open().rowCount(), 0);
    QCOMPARE(env.scalar(QStringLiteral("SELECT IsStop FROM Users WHERE username='O'")).toString(), QStringLiteral("1"));

    Db::Query all(env.db(), Db::sqlAllUsers);
    QCOMPARE(all.open().rowCount(), 3);
    QStringList names;
    for (const Db::Row& row : all.rows())
        names << row.text(QStringLiteral("userName"));
    QCOMPARE(names.size(), 3);
}

void TestDb::queryEmptyResultsAndErrors()
{
    TestEnv env;
    env.createDatabase();
    Db::Query q(env.db(), Db::sqlAccountByYm);
    q.bind(QStringLiteral("ym"), QStringLiteral("2026-03"));
    q.open();
    QCOMPARE(q.rowCount(), 0);
    QVERIFY(q.text(QStringLiteral("ym")).isEmpty());
    QVERIFY(q.value(QStringLiteral("begin_date")).isNull());
    QVERIFY(!q.dateTime(QStringLiteral("begin_date")).isValid());
    QVERIFY_THROWS_EXCEPTION(Db::Error, q.text(QStringLiteral("no_such_column")));
    QVERIFY_THROWS_EXCEPTION(Db::Error, Db::Query(env.db(), QStringLiteral("SELECT * FROM NoSuchTable")).open());
    env.exec(QStringLiteral("DROP TABLE OpLog"));
    Db::Query insert(env.db(), Db::sqlInsertOpLog);
    QVERIFY_THROWS_EXCEPTION(Db::Error, insert.exec());
}

void TestDb::dateTimesRoundTrip()
{
    TestEnv env;
    env.createDatabase();
    const QDateTime stamp(QDate(2026, 3, 15), QTime(23, 59, 58));
    Db::Query insert(env.db(), Db::sqlInsertOpLog);
    insert.bind(QStringLiteral("opTime"), stamp);
    insert.bind(QStringLiteral("BeWrite"), QStringLiteral("登录"));
    insert.bind(QStringLiteral("opUser"), QStringLiteral("张三"));
    insert.bind(QStringLiteral("opComputer"), QStringLiteral("ABCDEFGHIJKLMNO"));
    insert.exec();
    Db::Query read(env.db(), QStringLiteral("SELECT * FROM OpLog"));
    read.open();
    QCOMPARE(read.dateTime(QStringLiteral("OPTIME")), stamp);
    QCOMPARE(read.text(QStringLiteral("opcomputer")), QStringLiteral("ABCDEFGHIJKLMNO"));
    // Stored in one sortable text form.
    QCOMPARE(env.scalar(QStringLiteral("SELECT opTime FROM OpLog")).toString(), QStringLiteral("2026-03-15 23:59:58"));

    QCOMPARE(Db::toDateTime(QStringLiteral("2026-03-01")), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QCOMPARE(Db::toDateTime(QStringLiteral("2026-03-01T08:00:00.000")), QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    QCOMPARE(Db::toDateTime(QDate(2026, 3, 1)), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QVERIFY(!Db::toDateTime(QString()).isValid());
    QVERIFY(!Db::toDateTime(QStringLiteral("kein Datum")).isValid());
}


void TestDb::accountDatasetBrowseAppendPostCancelDelete()
{
    TestEnv env;
    env.createDatabase();
    addPeriod(env, QStringLiteral("2026-02"));
    addPeriod(env, QStringLiteral("2026-01"));
    QVERIFY(env.createDataModule());
    AccountDataset* ds = Mainmodule::MainDM->accountData();
    QVERIFY(!ds->isOpen());
    ds->open();
    QCOMPARE(ds->recordCount(), 2);
    QCOMPARE(ds->fieldText(QStringLiteral("Ym")), QStringLiteral("2026-01"));
    QCOMPARE(ds->state(), AccountDataset::State::Browse);

    QVERIFY(!ds->locate(QStringLiteral("2026-03"), Qt::CaseSensitive));
    QCOMPARE(ds->currentRow(), 0);
    QVERIFY(ds->locate(QStringLiteral("2026-02"), Qt::CaseSensitive));
    QCOMPARE(ds->fieldDateTime(QStringLiteral("end_date")), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));

    // Append then cancel: back on the row current before.
    ds->append();
    QCOMPARE(ds->state(), AccountDataset::State::Insert);
    ds->setFieldValue(QStringLiteral("Ym"), QStringLiteral("2026-03"));
    ds->cancel();
    QCOMPARE(ds->state(), AccountDataset::State::Browse);
    QCOMPARE(ds->recordCount(), 2);
    QCOMPARE(ds->fieldText(QStringLiteral("ym")), QStringLiteral("2026-02"));

    // Append and post: stored, and still current after the reload.
    ds->append();
    ds->setFieldValue(QStringLiteral("ym"), QStringLiteral("2026-03"));
    ds->setFieldValue(QStringLiteral("account_name"), QStringLiteral("2026-03月帐套"));
    ds->setFieldValue(QStringLiteral("begin_date"), QDate(2026, 3, 1));
    ds->setFieldValue(QStringLiteral("end_date"), QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
    ds->post();
    QCOMPARE(ds->state(), AccountDataset::State::Browse);
    QCOMPARE(ds->fieldText(QStringLiteral("ym")), QStringLiteral("2026-03"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT end_date FROM Accounts WHERE ym='2026-03'")).toString(),
        QStringLiteral("2026-03-31 00:00:00"));

    // Delete the current row at once.
    QVERIFY(ds->locate(QStringLiteral("2026-01"), Qt::CaseSensitive));
    ds->remove();
    QCOMPARE(ds->recordCount(), 2);
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE ym='2026-01'")).toInt(), 0);
    QVERIFY_THROWS_EXCEPTION(Db::Error, ds->fieldValue(QStringLiteral("no_such_field")));
}

void TestDb::accountDatasetRefusesDuplicateMonth()
{
    TestEnv env;
    env.createDatabase();
    addPeriod(env, QStringLiteral("2026-02"));
    QVERIFY(env.createDataModule());
    AccountDataset* ds = Mainmodule::MainDM->accountData();
    ds->open();
    ds->append();
    ds->setFieldValue(QStringLiteral("ym"), QStringLiteral("2026-03"));
    // Another workstation stores the same month first.
    addPeriod(env, QStringLiteral("2026-03"));
    QVERIFY_THROWS_EXCEPTION(Db::Error, ds->post());
    QCOMPARE(ds->state(), AccountDataset::State::Insert);
    QCOMPARE(ds->fieldText(QStringLiteral("ym")), QStringLiteral("2026-03"));
    QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE ym='2026-03'")).toInt(), 1);
    ds->cancel();
    QCOMPARE(ds->recordCount(), 1);
}

// Two workstations open the account-period dialog, both see that March has no
// period, both create it. One row results; the later one is told, keeps its
// pending row and a working connection.
void TestDb::twoWorkstationsCreateTheSameMonth()
{
    TestEnv env;
    env.createDatabase();
    addPeriod(env, QStringLiteral("2026-02"));
    QVERIFY(env.createDataModule());
    {
        QSqlDatabase otherDb = env.openConnection(QStringLiteral("workstation-b"));
        AccountDataset* a = Mainmodule::MainDM->accountData();
        AccountDataset b(otherDb);
        const auto monthExists = [](const QSqlDatabase& db) {
            Db::Query q(db, Db::sqlAccountByYm);
            q.bind(Db::cYm, QStringLiteral("2026-03"));
            return q.open().rowCount() > 0;
        };
        for (AccountDataset* ds : { a, &b }) {
            ds->open();
            QVERIFY(!ds->locate(QStringLiteral("2026-03"), Qt::CaseSensitive));
            ds->append();
            ds->setFieldValue(QStringLiteral("Ym"), QStringLiteral("2026-03"));
            ds->setFieldValue(QStringLiteral("account_name"), QStringLiteral("2026-03月帐套"));
            ds->setFieldValue(QStringLiteral("begin_date"), QDate(2026, 3, 1));
            ds->setFieldValue(QStringLiteral("end_date"), QDate(2026, 3, 31));
        }
        QVERIFY(!monthExists(Mainmodule::db()));
        QVERIFY(!monthExists(otherDb));

        a->post();
        try {
            b.post();
            QFAIL("the second post was accepted");
        } catch (const Db::Error& e) {
            QCOMPARE(e.kind(), Db::Error::Kind::DuplicateKey);
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(QStringLiteral("2026-03 的帐套已经存在")), qPrintable(text));
        }
        QCOMPARE(b.state(), AccountDataset::State::Insert);
        QCOMPARE(b.fieldText(QStringLiteral("ym")), QStringLiteral("2026-03"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT count(*) FROM Accounts WHERE ym='2026-03'")).toInt(), 1);
        // The failed insert left no transaction behind on b's connection.
        QVERIFY(monthExists(otherDb));
        b.cancel();
        QCOMPARE(b.state(), AccountDataset::State::Browse);
        b.open();
        QVERIFY(b.locate(QStringLiteral("2026-03"), Qt::CaseSensitive));
        otherDb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("workstation-b"));
}

void TestDb::dateTimesKeepWallClockInAnyZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("Asia/Shanghai") << QByteArray("Asia/Shanghai");
    QTest::newRow("America/New_York") << QByteArray("America/New_York");
}

// The date and time of day written are the ones read back, through every way
// the program writes them, whatever zone the workstation is in.
void TestDb::dateTimesKeepWallClockInAnyZone()
{
    QFETCH(QByteArray, zone);
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    const auto restore = qScopeGuard([&] {
        if (oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
        tzset();
    });

    TestEnv env;
    env.createDatabase();
    const QDateTime stamp(QDate(2026, 3, 15), QTime(8, 30, 5));
    // Through Query, and through a QSqlQuery given the QDateTime as it is.
    Db::Query insert(env.db(), Db::sqlInsertOpLog);
    insert.bind(QStringLiteral("opTime"), stamp);
    insert.bind(QStringLiteral("BeWrite"), QStringLiteral("Query"));
    insert.bind(QStringLiteral("opUser"), QString());
    insert.bind(QStringLiteral("opComputer"), QString());
    insert.exec();
    QSqlQuery raw(env.db());
    QVERIFY(raw.prepare(QStringLiteral("INSERT INTO OpLog (opTime, BeWrite) VALUES (?, 'raw')")));
    raw.bindValue(0, stamp);
    QVERIFY2(raw.exec(), qPrintable(raw.lastError().text()));

    Db::Query read(env.db(), QStringLiteral("SELECT opTime, BeWrite FROM OpLog ORDER BY BeWrite"));
    read.open();
    QCOMPARE(read.rowCount(), 2);
    QCOMPARE(read.text(QStringLiteral("BeWrite")), QStringLiteral("Query"));
    QCOMPARE(read.text(QStringLiteral("opTime")), QStringLiteral("2026-03-15 08:30:05"));
    QCOMPARE(read.dateTime(QStringLiteral("optime")), stamp);
    // SQLite keeps Qt's own text for the raw value; the time is the same.
    QCOMPARE(read.row(1).dateTime(QStringLiteral("optime")), stamp);

    // Through the account-period dataset, then read by a second connection.
    QVERIFY(env.createDataModule());
    AccountDataset* ds = Mainmodule::MainDM->accountData();
    ds->open();
    ds->append();
    ds->setFieldValue(QStringLiteral("ym"), QStringLiteral("2026-03"));
    ds->setFieldValue(QStringLiteral("begin_date"), QDate(2026, 3, 1));
    ds->setFieldValue(QStringLiteral("end_date"), QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));
    ds->post();
    QCOMPARE(ds->fieldDateTime(QStringLiteral("begin_date")), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    QCOMPARE(ds->fieldDateTime(QStringLiteral("end_date")), QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));
    QCOMPARE(env.scalar(QStringLiteral("SELECT begin_date FROM Accounts")).toString(),
        QStringLiteral("2026-03-01 00:00:00"));
    QCOMPARE(
        env.scalar(QStringLiteral("SELECT end_date FROM Accounts")).toString(), QStringLiteral("2026-03-31 23:59:59"));
    // What another program reading the table sees: the same text.
    const QString asText = TestEnv::engine() == Db::Engine::PostgreSQL
        ? QStringLiteral("SELECT CAST(end_date AS TEXT) FROM Accounts")
        : QStringLiteral("SELECT end_date FROM Accounts");
    QCOMPARE(env.scalar(asText).toString(), QStringLiteral("2026-03-31 23:59:59"));
}

// Statement 7 walks rows with a start date first, latest first, then the fixed
// shifts, each group by employee in byte order.
void TestDb::oldMonthSchemesComeInTheSameOrder()
{
    TestEnv env;
    env.createDatabase();
    const QString sql = QStringLiteral("INSERT INTO Employee (emp_id) VALUES (?)");
    const QString scheme = QStringLiteral("INSERT INTO Scheme (YM, emp_id, shift_id, start_date) VALUES (?,?,?,?)");
    const QVariant none;
    struct Row
    {
        const char16_t* emp;
        QVariant start;
    };
    const QList<Row> rows = { { u"b", none }, { u"A", QDate(2026, 1, 5) }, { u"a", none }, { u"张", none },
        { u"C", QDate(2026, 2, 1) }, { u"B", QDate(2026, 1, 5) }, { u"Z", none } };
    for (const Row& r : rows) {
        env.exec(sql, { QString::fromUtf16(r.emp) });
        env.exec(scheme, { QStringLiteral("2026-02"), QString::fromUtf16(r.emp), QStringLiteral("白班"), r.start });
    }
    env.exec(scheme, { QStringLiteral("2026-01"), QStringLiteral("a"), QStringLiteral("白班"), none });
    Db::Query q(env.db(), Db::sqlOldMonthSchemes);
    q.bind(QStringLiteral("ym"), QStringLiteral("2026-02"));
    q.open();
    QStringList order;
    for (const Db::Row& row : q.rows())
        order << row.text(QStringLiteral("EMP_ID"));
    QCOMPARE(order,
        QStringList({ QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Z"),
            QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("张") }));
    QCOMPARE(q.dateTime(QStringLiteral("start_date")), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    QVERIFY(q.hasColumn(QStringLiteral("Leave_Date")));
}

void TestDb::dataModuleFailureMessages_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << "missing" << QStringLiteral("kolvane-db init");
    QTest::newRow("access file") << "access" << QStringLiteral("kolvane-db import");
    QTest::newRow("empty file") << "empty" << QStringLiteral("不是本系统使用的 SQLite 数据库");
    QTest::newRow("other sqlite") << "foreign" << QStringLiteral("没有一卡通系统的数据表");
    QTest::newRow("directory") << "directory" << QStringLiteral("数据库路径不是文件");
    QTest::newRow("locked") << "locked" << QStringLiteral("锁定");
}

void TestDb::dataModuleFailureMessages()
{
    SKIP_ON_POSTGRESQL("messages about the database file");
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    TestEnv env;
    QByteArray before;
    if (setup == u"access") {
        QFile f(env.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x11'));
    } else if (setup == u"empty") {
        QFile f(env.dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (setup == u"foreign") {
        env.exec(QStringLiteral("CREATE TABLE Something (a INTEGER)"));
    } else if (setup == u"directory") {
        QVERIFY(QDir(env.appDir()).mkdir(QStringLiteral("Kolvane.mdb")));
    } else if (setup == u"locked") {
        env.createDatabase();
        env.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        env.exec(QStringLiteral("INSERT INTO OpLog (BeWrite) VALUES ('x')"));
    }
    QFile file(env.dbPath());
    if (file.open(QIODevice::ReadOnly))
        before = file.readAll();
    file.close();
    const auto files = [&] {
        QStringList names = QDir(env.appDir()).entryList(QDir::Files);
        names.removeIf([](const QString& n) { return n.endsWith(QStringLiteral("-journal")); });
        return names;
    };
    const QStringList filesBefore = files();

    QVERIFY(!env.createDataModule());
    QVERIFY(Mainmodule::bQuited);
    QCOMPARE(env.messages.size(), 1);
    QVERIFY2(env.messages[0].text.contains(expected), qPrintable(env.messages[0].text));
    QCOMPARE(env.messages[0].flags, 16);
    if (setup != u"directory" && setup != u"locked")
        QVERIFY(env.messages[0].text.contains(QStringLiteral("Kolvane.mdb")));
    // Nothing created or changed.
    if (setup == u"locked")
        env.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(files(), filesBefore);
    if (file.open(QIODevice::ReadOnly))
        QCOMPARE(file.readAll(), before);
}

void TestDb::dataModuleReadsDatabaseSection()
{
    TestEnv env;
    Platform::IniFile ini(env.iniPath());
    ini.writeString(QStringLiteral("Database"), QStringLiteral("Database"), QStringLiteral("data/suite.db"));
    Mainmodule::ConnectionSettings s = Mainmodule::readConnectionSettings(env.appDir());
    QCOMPARE(s.driver, QStringLiteral("QSQLITE"));
    QCOMPARE(s.file, env.appDir() + QStringLiteral("data/suite.db"));

    ini.writeString(QStringLiteral("Database"), QStringLiteral("Driver"), QStringLiteral("QPSQL"));
    ini.writeString(QStringLiteral("Database"), QStringLiteral("Host"), QStringLiteral("db.example"));
    ini.writeString(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("kolvane"));
    s = Mainmodule::readConnectionSettings(env.appDir());
    QCOMPARE(s.driver, QStringLiteral("QPSQL"));
    QCOMPARE(s.port, 5432);
    QVERIFY(!s.hasPassword);
    QCOMPARE(s.describe(), QStringLiteral("kolvane@db.example:5432/data/suite.db"));

    // The admin tool's connection text, in libpq's form.
    s = Mainmodule::serverSettings(
        QStringLiteral(" host=db.example  port = 5433 dbname=kolvane user=张三 password='a b\\'c' sslmode=require"));
    QCOMPARE(s.driver, QStringLiteral("QPSQL"));
    QCOMPARE(s.host, QStringLiteral("db.example"));
    QCOMPARE(s.port, 5433);
    QCOMPARE(s.database, QStringLiteral("kolvane"));
    QCOMPARE(s.user, QStringLiteral("张三"));
    QCOMPARE(s.password, QStringLiteral("a b'c"));
    QVERIFY(s.hasPassword);
    QCOMPARE(s.options, QStringLiteral("sslmode='require'"));
    s = Mainmodule::serverSettings(QStringLiteral("dbname=kolvane"));
    QVERIFY(s.host.isEmpty());
    QVERIFY(!s.hasPassword);
    for (const char16_t* bad : { u"host", u"port=0", u"port=abc", u"password='open", u"=x" }) {
        QVERIFY_THROWS_EXCEPTION(Db::Error, Mainmodule::serverSettings(QString::fromUtf16(bad)));
    }
}

// A primary and its standbys: host and port lists as libpq takes them, in
// Tavrel.ini and in the admin tool's text or URI; a port list that is no such
// thing is refused rather than read as another port.
void TestDb::severalServers()
{
    TestEnv env;
    Platform::IniFile ini(env.iniPath());
    const QString section = QStringLiteral("Database");
    ini.writeString(section, QStringLiteral("Driver"), QStringLiteral("QPSQL"));
    ini.writeString(section, QStringLiteral("Host"), QStringLiteral("db1, db2"));
    ini.writeString(section, QStringLiteral("Port"), QStringLiteral("5432, 5433"));
    ini.writeString(section, QStringLiteral("Database"), QStringLiteral("kolvane"));
    Mainmodule::ConnectionSettings s = Mainmodule::readConnectionSettings(env.appDir());
    QCOMPARE(s.host, QStringLiteral("db1,db2"));
    QCOMPARE(s.port, 5432);
    QCOMPARE(s.ports, QStringLiteral("5432,5433"));
    QCOMPARE(s.describe(), QStringLiteral("db1,db2:5432,5433/kolvane"));
    ini.writeString(section, QStringLiteral("target_session_attrs"), QStringLiteral("read-write"));
    QCOMPARE(Mainmodule::readConnectionSettings(env.appDir()).options, QStringLiteral("target_session_attrs='read-write'"));
    ini.writeString(section, QStringLiteral("Port"), QStringLiteral("5433"));
    s = Mainmodule::readConnectionSettings(env.appDir());
    QCOMPARE(s.port, 5433);
    QVERIFY(s.ports.isEmpty());
    for (const char16_t* bad : { u"5432,5433,5434", u"5432;5433", u"5432,abc", u"0", u"70000", u"x" }) {
        ini.writeString(section, QStringLiteral("Port"), QString::fromUtf16(bad));
        try {
            Mainmodule::readConnectionSettings(env.appDir());
            QFAIL(qPrintable(QStringLiteral("Port=%1 was taken").arg(QString::fromUtf16(bad))));
        } catch (const Db::Error& e) {
            QVERIFY2(e.message().contains(QString::fromUtf16(bad)), qPrintable(e.message()));
        }
    }

    s = Mainmodule::serverSettings(
        QStringLiteral("host=a,b port=5432,5433 dbname=kolvane target_session_attrs=read-write"));
    QCOMPARE(s.host, QStringLiteral("a,b"));
    QCOMPARE(s.ports, QStringLiteral("5432,5433"));
    QCOMPARE(s.options, QStringLiteral("target_session_attrs='read-write'"));
    // What pg_autoctl show uri prints.
    s = Mainmodule::serverSettings(QStringLiteral(
        "postgres://autoctl_node@db1:5432,db2:5433/kolvane?target_session_attrs=read-write&sslmode=require"));
    QCOMPARE(s.host, QStringLiteral("db1,db2"));
    QCOMPARE(s.port, 5432);
    QCOMPARE(s.ports, QStringLiteral("5432,5433"));
    QCOMPARE(s.database, QStringLiteral("kolvane"));
    QCOMPARE(s.user, QStringLiteral("autoctl_node"));
    QVERIFY(!s.hasPassword);
    QVERIFY(s.options.contains(QStringLiteral("target_session_attrs='read-write'")));
    QVERIFY(s.options.contains(QStringLiteral("sslmode='require'")));
    s = Mainmodule::serverSettings(QStringLiteral("postgresql://u:se%20cret@db1/kolvane"));
    QVERIFY(s.hasPassword);
    QCOMPARE(s.password, QStringLiteral("se cret"));
    for (const char16_t* bad : { u"host=a port=5432,5433", u"postgres://db1:5432,db2:abc/kolvane",
             u"postgres://u:secret@db1:5432/kolvane?nosuchkey=1" }) {
        try {
            Mainmodule::serverSettings(QString::fromUtf16(bad));
            QFAIL(qPrintable(QString::fromUtf16(bad)));
        } catch (const Db::Error& e) {
            QVERIFY2(!e.message().contains(QStringLiteral("secret")), qPrintable(e.message())); // never repeated
        }
    }
}

void TestDb::functions()
{
    using namespace Functions;
    QCOMPARE(IncMonth(QDate(2026, 12, 1), 1), QDate(2027, 1, 1));
    QCOMPARE(IncMonth(QDate(2024, 1, 1), -1), QDate(2023, 12, 1));
    QCOMPARE(DaysPerMonth(2028, 2), 29);
    QCOMPARE(DaysPerMonth(2100, 2), 28);
    QCOMPARE(DaysPerMonth(2026, 4), 30);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, DaysPerMonth(2026, 13));
    QCOMPARE(ExtractDay(QDateTime(QDate(2026, 3, 31), QTime(23, 0))), 31);
    for (const char16_t* t : { u"1", u"-1", u"true", u"TRUE", u"True" })
        QVERIFY(GetBoolean(QString::fromUtf16(t)));
    for (const char16_t* t : { u"", u"0", u"false", u"False", u"no" })
        QVERIFY(!GetBoolean(QString::fromUtf16(t)));
    QVERIFY(!GetOSVersion().contains(QStringLiteral("XP")));
    // Codes 0 to 32 go at both ends; inner blanks and the ideographic space stay.
    QCOMPARE(trimText(QStringLiteral("\t\r\n a b\x01 ")), QStringLiteral("a b"));
    QCOMPARE(trimText(QStringLiteral("\u3000张三\u3000")), QStringLiteral("\u3000张三\u3000"));
    QCOMPARE(trimText(QStringLiteral(" \x1f ")), QString());
}

QTEST_MAIN(TestDb)
#include "tst_db.moc"
