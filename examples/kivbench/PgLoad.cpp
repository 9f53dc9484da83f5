/*
 * Copies the regions, customers and orders tables of an SQLite sample file into a PostgreSQL
 * database named kivbench, and returns that database's URL. LoadIntoPostgreSQL first connects to
 * the database the URL names and creates kivbench when pg_database has no row for it. It then
 * reconnects to kivbench under the same connection name, recreates the three tables and fills them
 * with Copy inside one transaction, and then indexes and analyzes them. Open and Exec turn every
 * driver failure into a kiv::Exception.
 */
#include "PgLoad.h"
#include "platform/data/ConnectionURL.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Exceptions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace kiv::bench {

namespace {

// The one connection name both connections use; removeDatabase releases it between them, so the
// second Open can register it again.
const char* const Connection = "kivbench-load";

// Only URLs that parse to the QPSQL driver are accepted. The port is left to the driver when the
// URL gives none. The password comes from PGPASSWORD, never from the URL. Database overrides the
// URL's own database name. Error messages show the URL only through MaskConnectionURL.
QSqlDatabase Open(const QString& url, const QString& database)
{
    const TConnectionURL c = ParseConnectionURL(url);
    if (c.DriverName != QLatin1String("QPSQL"))
        throw Exception(QStringLiteral("--postgresql %1: not a PostgreSQL URL").arg(MaskConnectionURL(url)));
    QSqlDatabase db = QSqlDatabase::addDatabase(c.DriverName, QString::fromLatin1(Connection));
    db.setHostName(c.HostName);
    if (c.Port > 0)
        db.setPort(c.Port);
    db.setUserName(c.UserName);
    db.setPassword(qEnvironmentVariable("PGPASSWORD"));
    db.setDatabaseName(database);
    db.setConnectOptions(c.ConnectOptions);
    if (!db.open())
        throw Exception(QStringLiteral("Cannot connect to %1: %2").arg(MaskConnectionURL(url), db.lastError().text()));
    return db;
}

// The error message quotes only the first 60 characters of the statement.
void Exec(QSqlQuery& q, const QString& sql)
{
    if (!q.exec(sql))
        throw Exception(QStringLiteral("PostgreSQL: %1: %2").arg(sql.left(60), q.lastError().text()));
}

// The rows of Table in the SQLite sample into the same table on the server,
// a few hundred rows to a statement.
void Copy(const QString& sample, QSqlDatabase& db, const QString& table, int columns)
{
    // SELECT * is read by position, so the sample table's first Columns columns must come in the
    // same order as the server table's columns.
    TSQLiteDataSet rows(nullptr);
    rows.SetDatabaseName(sample);
    rows.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
    rows.Open();
    // Rows are sent in multi-row INSERTs. With 1234 orders rows of 6 columns, the full statement
    // (3000 placeholders) runs twice, and the tail statement runs once with 234 rows.
    const int perStatement = 500;
    auto statement = [&](int count) {
        QStringList values;
        const QString one = QStringLiteral("(%1)").arg(QStringList(columns, QStringLiteral("?")).join(u','));
        for (int i = 0; i < count; ++i)
            values << one;
        return QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, values.join(u','));
    };
    QSqlQuery full(db);
    full.prepare(statement(perStatement));
    QSqlQuery tail(db);
    std::vector<QVariant> pending;
    auto flush = [&](QSqlQuery& q) {
        for (size_t i = 0; i < pending.size(); ++i)
            q.bindValue(int(i), pending[i]);
        if (!q.exec())
            throw Exception(QStringLiteral("PostgreSQL: loading %1: %2").arg(table, q.lastError().text()));
        pending.clear();
    };
    for (; !rows.Eof(); rows.Next()) {
        for (int c = 0; c < columns; ++c)
            pending.push_back(rows.Fields()[c]->IsNull() ? QVariant() : QVariant(rows.Fields()[c]->AsString()));
        // Pending grows by one whole row at a time, so it reaches exactly 500 rows' worth before
        // each flush; flush then clears it.
        if (pending.size() == size_t(perStatement * columns))
            flush(full);
    }
    if (!pending.empty()) {
        // The remaining rows are fewer than 500, so a statement of their exact size is prepared
        // just once, at the end.
        tail.prepare(statement(int(pending.size()) / columns));
        flush(tail);
    }
}

} // namespace

QString LoadIntoPostgreSQL(const QString& sample, const QString& url)
{
    // Keeps the scheme, user, host, port and query of Url and replaces only the path.
    QUrl target(url);
    target.setPath(QStringLiteral("/kivbench"));
    {
        QSqlDatabase db = Open(url, ParseConnectionURL(url).DatabaseName);
        QSqlQuery q(db);
        // If the existence check itself fails, no CREATE is tried, and the following Open reports
        // the problem.
        if (q.exec(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = 'kivbench'")) && !q.next())
            Exec(q, QStringLiteral("CREATE DATABASE kivbench"));
    }
    // The block above has already destroyed db and q, so no handle of the connection is still
    // alive when its name is removed.
    QSqlDatabase::removeDatabase(QString::fromLatin1(Connection));
    {
        QSqlDatabase db = Open(url, QStringLiteral("kivbench"));
        QSqlQuery q(db);
        Exec(q, QStringLiteral("DROP TABLE IF EXISTS orders, customers, regions"));
        Exec(q, QStringLiteral("CREATE TABLE regions(id integer PRIMARY KEY, name text NOT NULL)"));
        Exec(q, QStringLiteral("CREATE TABLE customers(id integer PRIMARY KEY, name text NOT NULL, region_id integer NOT NULL, "
                               "city text NOT NULL, notes text NOT NULL)"));
        Exec(q, QStringLiteral("CREATE TABLE orders(id bigint PRIMARY KEY, customer_id integer NOT NULL, order_date text NOT NULL, "
                               "product text NOT NULL, quantity integer NOT NULL, amount numeric(12,2) NOT NULL)"));
        // The rows become visible only when commit runs, after all three copies have succeeded.
        db.transaction();
        Copy(sample, db, QStringLiteral("regions"), 2);
        Copy(sample, db, QStringLiteral("customers"), 5);
        Copy(sample, db, QStringLiteral("orders"), 6);
        db.commit();
        // The index and the statistics are built once, after the bulk load, not row by row.
        Exec(q, QStringLiteral("CREATE INDEX orders_customer ON orders(customer_id)"));
        Exec(q, QStringLiteral("ANALYZE"));
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(Connection));
    return target.toString();
}

} // namespace kiv::bench
