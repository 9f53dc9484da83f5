// The Qt SQL data set over Qt's SQLite driver: typed fields and NULLs, a
// connection of the application's, records read again from what was kept
// (the query runs once), and errors that name the connection and the query.
#include "platform/data/QtSqlDataSet.h"
#include "platform/vcl/FormFiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiv;

namespace {

struct Freer {
    void operator()(TComponent* c) const { c->Free(); }
};
using Owned = std::unique_ptr<TQtSqlDataSet, Freer>;

class QtSqlDataSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            GTEST_SKIP() << "Qt's SQLite driver is not installed (libqt6sql6-sqlite)";
        FFile = FDir.filePath(QStringLiteral("t.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
            db.setDatabaseName(FFile);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            for (const char* sql : {"CREATE TABLE t(id INTEGER, big INTEGER, name TEXT, price REAL)",
                                    "INSERT INTO t VALUES (1, 4611686018427387905, 'one', 1.5)",
                                    "INSERT INTO t VALUES (2, NULL, NULL, NULL)",
                                    "INSERT INTO t VALUES (3, -9223372036854775807, 'three', 0.25)"})
                ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    }
    Owned Make(const QString& sql)
    {
        Owned ds(new TQtSqlDataSet(nullptr));
        ds->SetName(QStringLiteral("Orders"));
        ds->SetDriverName(QStringLiteral("QSQLITE"));
        ds->SetDatabaseName(FFile);
        ds->SetSQL(sql);
        return ds;
    }
    QTemporaryDir FDir;
    QString FFile;
};

} // namespace

TEST_F(QtSqlDataSet, ReadsTypedFieldsWithNullsAndLargeIntegers)
{
    auto ds = Make(QStringLiteral("SELECT id, big, name, price FROM t ORDER BY id"));
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 4);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("BIG"))->DataType(), ftLargeint);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("price"))->DataType(), ftFloat);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("name"))->DataType(), ftString);
    QStringList seen;
    for (; !ds->Eof(); ds->Next())
        seen << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(ds->Fields()[0]->AsInteger())
                    .arg(ds->Fields()[1]->AsLargeInt())
                    .arg(ds->Fields()[1]->IsNull())
                    .arg(ds->Fields()[2]->AsString())
                    .arg(ds->Fields()[3]->AsFloat());
    EXPECT_EQ(seen, (QStringList{"1|4611686018427387905|0|one|1.5", "2|0|1||0", "3|-9223372036854775807|0|three|0.25"}));
    EXPECT_EQ(ds->RecordCount(), 3);
}

// A report of two passes reads the records again: they come from what the
// first pass kept, not from the query run anew (random() would differ).
TEST_F(QtSqlDataSet, RecordsReadAgainAreTheKeptOnes)
{
    for (const bool keep : {true, false}) {
        auto ds = Make(QStringLiteral("SELECT id, random() AS r FROM t ORDER BY id"));
        ds->SetKeepRecords(keep);
        ds->Open();
        auto walk = [&] {
            QStringList rows;
            for (; !ds->Eof(); ds->Next())
                rows << ds->Fields()[0]->AsString() + u':' + ds->Fields()[1]->AsString();
            return rows;
        };
        ds->Next();
        EXPECT_EQ(ds->RecordCount(), 3) << keep;  // counted mid-walk: the walk goes on where it stood
        EXPECT_EQ(ds->Fields()[0]->AsInteger(), 2) << keep;
        ds->First();
        const QStringList first = walk();
        ds->First();
        const QStringList second = walk();
        ASSERT_EQ(first.size(), 3) << keep;
        if (keep)
            EXPECT_EQ(first, second);
        else
            EXPECT_NE(first, second);  // without keeping, First runs the query again
    }
}

TEST_F(QtSqlDataSet, TakesTheApplicationsConnectionByName)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("app"));
        db.setDatabaseName(FFile);
        ASSERT_TRUE(db.open());
    }
    auto ds = Make(QStringLiteral("SELECT name FROM t WHERE id = 3"));
    ds->SetDriverName(QString());
    ds->SetDatabaseName(QString());
    ds->SetConnectionName(QStringLiteral("app"));
    ds->Open();
    EXPECT_EQ(ds->Fields()[0]->AsString(), QStringLiteral("three"));
    ds->Close();
    EXPECT_TRUE(QSqlDatabase::database(QStringLiteral("app"), false).isOpen());  // the application's stays open
    QSqlDatabase::removeDatabase(QStringLiteral("app"));
}

TEST_F(QtSqlDataSet, ErrorsNameTheConnectionAndTheQuery)
{
    struct Case {
        const char* Driver;
        const char* Connection;
        const char* Sql;
        QStringList Says;
    } cases[] = {
        {"QNOSUCH", "", "SELECT 1", {"The Qt SQL driver QNOSUCH is not installed", "QSQLITE"}},
        {"", "nowhere", "SELECT 1", {"There is no Qt SQL connection named \"nowhere\""}},
        {"QSQLITE", "", "SELECT nosuch FROM t", {"SQL error on QSQLITE ", "t.db", "nosuch", "SELECT nosuch FROM t"}},
        {"QSQLITE", "", "UPDATE t SET id = id", {"not a query", "UPDATE t SET id = id"}},
        {"QSQLITE", "", "  ", {"No SQL text is given"}},
    };
    for (const Case& c : cases) {
        auto ds = Make(QString::fromLatin1(c.Sql));
        ds->SetDriverName(QString::fromLatin1(c.Driver));
        ds->SetConnectionName(QString::fromLatin1(c.Connection));
        try {
            ds->Open();
            ADD_FAILURE() << c.Sql << " opened";
        } catch (const EDatabaseError& e) {
            for (const QString& part : c.Says)
                EXPECT_TRUE(e.Message().contains(part)) << e.Message().toStdString() << " lacks " << part.toStdString();
            EXPECT_EQ(ds->ErrorText(), e.Message());
        }
        EXPECT_FALSE(ds->Active());
    }
}

TEST(QtSqlConnectionURL, SetsTheConnectionAndRefusesPasswords)
{
    struct Case {
        const char* Url;
        const char* Text;  // ConnectionText, or the start of the error
        const char* PasswordVariable;
    } cases[] = {
        {"postgresql://kiv@127.0.0.1:5433/sales", "QPSQL kiv@127.0.0.1:5433/sales", "PGPASSWORD"},
        {"postgres://db.example/sales", "QPSQL db.example/sales", "PGPASSWORD"},
        {"mysql://me@host/shop", "QMYSQL me@host/shop", "MYSQL_PWD"},
        {"sqlite:///tmp/x.db", "QSQLITE /tmp/x.db", ""},
        {"postgresql://kiv:secret@host/db", "The connection URL postgresql://***@host/db holds a password", nullptr},
        {"/tmp/sales.db", "Not a connection URL", nullptr},
        // no text of a URL that is not one shows what stands before its last '@'
        {"postgresql://kiv:secret word@host/db", "Not a connection URL: postgresql://***@host/db (", nullptr},
        {"postgresql://kiv:sec@ret@host/db", "Not a connection URL: postgresql://***@host/db (", nullptr},
        {"pgsql://kiv:secret@host/db", "Not a connection URL: pgsql://***@host/db (", nullptr},
        {"postgresql://kiv@host/db#part", "The connection URL postgresql://***@host/db#part has a part after '#'",
         nullptr},
        // options go to the driver, or are refused by name
        {"postgresql://kiv@h/db?sslmode=require&connect_timeout=5",
         "QPSQL kiv@h/db (sslmode=require;connect_timeout=5)", "PGPASSWORD"},
        {"postgresql://kiv@h/db?application_name=two%20words", "QPSQL kiv@h/db (application_name='two words')",
         "PGPASSWORD"},
        {"sqlite:///tmp/x.db?QSQLITE_OPEN_READONLY&QSQLITE_BUSY_TIMEOUT=100",
         "QSQLITE /tmp/x.db (QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100)", ""},
        {"postgresql://kiv@h/db?sslmod=require", "The connection URL postgresql://***@h/db has the option "
                                                 "\"sslmod\", which the PostgreSQL driver does not take",
         nullptr},
        {"mysql://me@h/shop?sslmode=require", "The connection URL mysql://***@h/shop has the option "
                                              "\"sslmode\", which the MySQL driver does not take",
         nullptr},
        {"postgresql://kiv@h/db?password=secret", "The connection URL postgresql://***@h/db holds a password",
         nullptr},
        {"postgresql://kiv@h/db?sslmode=require&sslmode=disable", "The connection URL", nullptr},
        {"postgresql://kiv@h/db?options=a%3Bhost%3Devil", "The connection URL", nullptr},
    };
    for (const Case& c : cases) {
        TQtSqlDataSet ds(nullptr);
        try {
            ds.SetConnectionURL(QString::fromLatin1(c.Url));
            EXPECT_TRUE(c.PasswordVariable) << c.Url;
            EXPECT_EQ(ds.ConnectionText(), QString::fromLatin1(c.Text));
            EXPECT_EQ(ds.PasswordVariable(), QString::fromLatin1(c.PasswordVariable));
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.PasswordVariable) << c.Url;
            EXPECT_TRUE(e.Message().startsWith(QString::fromLatin1(c.Text))) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains(QLatin1String("secret")));
        }
    }
}

// A form file keeps where the data set connects and which variable holds the
// password, never the password; read back, it connects the same way.
TEST_F(QtSqlDataSet, AFormFileKeepsTheConnectionButNotThePassword)
{
    auto ds = Make(QStringLiteral("SELECT name FROM t WHERE id = 1"));
    ds->SetHostName(QStringLiteral("db.example"));
    ds->SetPort(5433);
    ds->SetUserName(QStringLiteral("report"));
    ds->SetPasswordVariable(QStringLiteral("KIV_TEST_PW"));
    ds->SetPassword(QStringLiteral("s3cret-word"));
    const QString text = WriteFormText(ds.get());
    EXPECT_FALSE(text.contains(QLatin1String("s3cret-word"))) << text.toStdString();
    for (const char* line : {"DriverName = 'QSQLITE'", "HostName = 'db.example'", "Port = 5433", "UserName = 'report'",
                             "PasswordVariable = 'KIV_TEST_PW'"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    Owned back(static_cast<TQtSqlDataSet*>(CreateFromFormText(text, nullptr)));
    back->SetHostName(QString());  // SQLite has no host
    back->Open();
    EXPECT_EQ(back->Fields()[0]->AsString(), QStringLiteral("one"));
}

// The query run to list the fields serves the open that follows, unless the
// query changed in between.
TEST_F(QtSqlDataSet, TheFieldsQueryServesTheOpenOfTheSameQueryOnly)
{
    auto ds = Make(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    QStringList names;
    ds->GetFieldNames(names);
    EXPECT_EQ(names, (QStringList{"id", "name"}));
    ds->Open();
    EXPECT_EQ(ds->Fields()[1]->AsString(), QStringLiteral("one"));
    ds->Close();
    ds->GetFieldNames(names);
    ds->SetSQL(QStringLiteral("SELECT name AS label FROM t WHERE id = 3"));
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("label"))->AsString(), QStringLiteral("three"));
}
