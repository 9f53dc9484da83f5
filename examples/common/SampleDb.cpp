/*
 * Builds SQLite sample databases through the sqlite3 C API. A shared schema script turns
 * journaling and syncing off, creates the tables and fills regions with six fixed rows.
 * CreateSampleDatabase fills customers and orders with recursive-CTE scripts, binding the counts
 * as parameters inside one transaction. CreateLongMemoDatabase writes one customer and one order
 * and then stores a long generated note. TDb owns the handle, closes it on destruction and turns
 * each SQLite failure into an Exception that carries SQLite's message.
 */
#include "common/SampleDb.h"
#include "platform/rtl/Exceptions.h"

#include <QFile>
#include <sqlite3.h>

namespace kiv::examples {

namespace {

// Rows come from recursive counters and fixed arithmetic: no randomness, so
// every build of the database holds the same data.
const char* const kSchema = R"SQL(
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE regions(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO regions VALUES (1,'North'),(2,'South'),(3,'East'),(4,'West'),(5,'Central'),(6,'Islands');
CREATE TABLE customers(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  region_id INTEGER NOT NULL REFERENCES regions(id),
  city TEXT NOT NULL,
  notes TEXT NOT NULL);
CREATE TABLE orders(
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  order_date TEXT NOT NULL,
  product TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  amount NUMERIC NOT NULL);
)SQL";

// ?1 is the customer count. The region (i * 7) % 6 + 1 stays in 1..6: i = 1 gives 2 and i = 6
// gives 1. Multiples of 5 get the long note, other multiples of 3 the short one, so i = 15 gets
// the long note and the rest get an empty one.
const char* const kCustomers = R"SQL(
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?1)
INSERT INTO customers
SELECT i,
       'Customer ' || printf('%05d', i),
       (i * 7) % 6 + 1,
       CASE i % 8 WHEN 0 THEN 'Ashford' WHEN 1 THEN 'Brampton' WHEN 2 THEN 'Carlow' WHEN 3 THEN 'Dunmore'
                  WHEN 4 THEN 'Eastleigh' WHEN 5 THEN 'Fairview' WHEN 6 THEN 'Glenville' ELSE 'Harwood' END,
       CASE WHEN i % 5 = 0 THEN
         'Long-standing account. Deliveries go to the rear entrance before noon; the buyer asks for a call '
         || 'one day ahead. Invoices are paid within thirty days. Seasonal orders rise in spring and autumn, '
         || 'and the account has asked for quarterly statements by post as well as by mail.'
       WHEN i % 3 = 0 THEN 'Prefers morning deliveries.'
       ELSE '' END
FROM c;
)SQL";

// ?1 is the order count and ?2 the customer count. (i * 7919) % ?2 + 1 stays in 1..?2: i = 1 with
// 20 customers gives 7919 % 20 + 1 = 20. Day offsets are 0..364 and quantities 1..9. Amounts run
// from 10.00 to 909.99; i = 1 gives (14729 + 1000) / 100 = 157.29. The index is built after the
// rows are inserted.
const char* const kOrders = R"SQL(
WITH RECURSIVE o(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM o WHERE i < ?1)
INSERT INTO orders
SELECT i,
       (i * 7919) % ?2 + 1,
       date('2026-01-01', '+' || ((i * 37) % 365) || ' days'),
       CASE i % 6 WHEN 0 THEN 'Paper, A4, 5 reams' WHEN 1 THEN 'Toner cartridge' WHEN 2 THEN 'Desk lamp'
                  WHEN 3 THEN 'Office chair' WHEN 4 THEN 'Label printer' ELSE 'Filing cabinet' END,
       (i * 13) % 9 + 1,
       ((i * 104729) % 90000 + 1000) / 100.0
FROM o;
CREATE INDEX orders_customer ON orders(customer_id);
)SQL";

struct TDb {
    sqlite3* Handle = nullptr;
    // sqlite3_close accepts a null handle, so a failed open needs no special case.
    ~TDb() { sqlite3_close(Handle); }
    [[noreturn]] void Fail(const QString& what) const
    {
        throw Exception(QStringLiteral("Sample database: %1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(Handle))));
    }
    void Exec(const char* sql) const
    {
        if (sqlite3_exec(Handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(QStringLiteral("schema"));
    }
    // Runs a script statement by statement through the tail pointer. It binds A to ?1 and B to ?2
    // only when the statement has that many parameters, so the CREATE INDEX statement gets no
    // binding. Every statement must finish with SQLITE_DONE.
    void Run(const char* sql, int a, int b) const
    {
        sqlite3_stmt* st = nullptr;
        const char* tail = sql;
        while (tail && *tail) {
            if (sqlite3_prepare_v2(Handle, tail, -1, &st, &tail) != SQLITE_OK)
                Fail(QStringLiteral("prepare"));
            // A null statement means only whitespace or comments remained.
            if (!st)
                break;
            if (sqlite3_bind_parameter_count(st) >= 1)
                sqlite3_bind_int(st, 1, a);
            if (sqlite3_bind_parameter_count(st) >= 2)
                sqlite3_bind_int(st, 2, b);
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE)
                Fail(QStringLiteral("insert"));
        }
    }
};

} // namespace

void CreateSampleDatabase(const QString& fileName, int orderCount)
{
    if (orderCount < 1)
        throw Exception(QStringLiteral("Sample database: the order count must be positive"));
    // The old file goes first, so the schema's CREATE TABLE statements meet no earlier tables.
    QFile::remove(fileName);
    TDb db;
    if (sqlite3_open_v2(fileName.toUtf8().constData(), &db.Handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        db.Fail(QStringLiteral("cannot create %1").arg(fileName));
    // One customer per 15 orders, but never fewer than 20: 300 orders give 20 customers and 3000
    // give 200.
    const int customers = std::max(20, orderCount / 15);
    db.Exec(kSchema);
    // Both inserts share one transaction. If either fails, the exception closes the handle before
    // COMMIT, and SQLite rolls the work back.
    db.Exec("BEGIN");
    db.Run(kCustomers, customers, 0);
    db.Run(kOrders, orderCount, customers);
    db.Exec("COMMIT");
}

void CreateLongMemoDatabase(const QString& fileName, int wordCount)
{
    if (wordCount < 1)
        throw Exception(QStringLiteral("Sample database: the word count must be positive"));
    QFile::remove(fileName);
    TDb db;
    if (sqlite3_open_v2(fileName.toUtf8().constData(), &db.Handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        db.Fail(QStringLiteral("cannot create %1").arg(fileName));
    db.Exec(kSchema);
    static const char* const words[] = {"delivery", "invoice", "account", "the", "quarterly", "statement",
                                        "rear", "entrance", "before", "noon", "buyer", "spring"};
    // Cycles through the twelve words, ending every 97th word (i % 97 == 96) with a newline
    // instead of a space. A count of 1 gives "delivery ".
    QByteArray notes;
    for (int i = 0; i < wordCount; ++i) {
        notes += words[i % 12];
        notes += (i % 97 == 96) ? "\n" : " ";
    }
    db.Exec("INSERT INTO customers VALUES (1, 'Customer 00001', 1, 'Ashford', '')");
    db.Exec("INSERT INTO orders VALUES (1, 1, '2026-01-01', 'Desk lamp', 1, 10.0)");
    sqlite3_stmt* st = nullptr;
    // The note is bound as a parameter rather than spliced into SQL. SQLITE_TRANSIENT makes SQLite
    // copy the buffer before the call returns.
    if (sqlite3_prepare_v2(db.Handle, "UPDATE customers SET notes = ?1 WHERE id = 1", -1, &st, nullptr) != SQLITE_OK)
        db.Fail(QStringLiteral("prepare"));
    sqlite3_bind_text(st, 1, notes.constData(), int(notes.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        db.Fail(QStringLiteral("notes"));
}

} // namespace kiv::examples
