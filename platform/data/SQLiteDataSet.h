#pragma once
// A data set over a SQLite database file: the application's query text is
// prepared as it stands (never put together from data) and its rows are
// fetched as they are read. The database is opened read-only.
//
// The data set moves forward only and holds one row: memory does not grow
// with the result. First runs the query again, unless KeepRecords is set:
// then the rows are copied as they are read into a temporary table of the
// connection (on disk, beside SQLite's other temporary files), and a later
// First reads them from there in their order, without running (and sorting)
// the query again. RecordCount counts the rows once per open: while rows are
// kept, by keeping them all at once; otherwise with a second statement.
#include "platform/data/DB.h"

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace kiv {

// A data set over an SQL query on an SQLite database file.
class TSQLiteDataSet : public TDataSet {
    KIV_PERSISTENT(TSQLiteDataSet)
public:
    // A closed data set, owned by Owner.
    explicit TSQLiteDataSet(TComponent* owner);
    ~TSQLiteDataSet() override;

    // Changing either closes the data set.
    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& value);
    // The query, prepared as it stands.
    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& value);

    // Why the last open or fetch failed (empty after a success); the same
    // text is raised as EDatabaseError.
    const QString& ErrorText() const { return FErrorText; }

    // Field type of a column from its declared type ("VARCHAR(30)",
    // "INTEGER", "DATE", ...); ftUnknown when the declaration says nothing.
    static TFieldType FieldTypeOfDeclaration(const QString& declared, int* size = nullptr);

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool GetRecord(int index, TRecordValues& values) override;
    int GetRecordCount() override;

private:
    struct TCursor;
    void Prepare(TCursor& cursor);
    void ReadDefinitions(TCursor& cursor, bool onRow);
    bool Seek(int index);
    int Step();
    void Restart();
    bool KeepTheRest();
    void StartKeeping();
    void KeepCurrentRow();
    void DropKept();
    bool EndKeepingTransaction();
    TRecordValues ReadRow(sqlite3_stmt* stmt) const;
    [[noreturn]] void Fail(const QString& text);

    QString FDatabaseName;
    QString FSQL;
    QString FErrorText;
    struct TCursor {
        sqlite3* Db = nullptr;
        sqlite3_stmt* Stmt = nullptr;
        void Release();
    };
    TCursor FCursor;
    // FRow holds the row at FIndex when present; without it, FIndex is the
    // index of the next row the statement gives.
    std::optional<TRecordValues> FRow;
    int FIndex = 0;
    int FCount = -1;
    std::vector<TFieldType> FTypes;
    bool FDone = false;
    // The kept rows: Keeper inserts each row the query gives; once the query
    // is read to its end, the cursor reads the table instead (Replaying).
    sqlite3_stmt* FKeeper = nullptr;
    bool FKeepingTransaction = false;
    bool FReplaying = false;
};

} // namespace kiv
