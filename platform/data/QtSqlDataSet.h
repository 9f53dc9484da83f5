#pragma once
// A data set over any database Qt SQL reaches (QSqlDatabase, QSqlQuery).
//
// The connection is the application's, by ConnectionName, or the data set's
// own, made from DriverName ("QPSQL", "QMYSQL", "QSQLITE", "QODBC" ...),
// HostName, Port, DatabaseName and UserName. The password is never a
// property of a form: it is set in code (SetPassword), or read from the
// environment variable that PasswordVariable names when the data set opens.
//
// The query runs forward-only and the data set holds one row: memory does
// not grow with the result. Records that are read again (KeepRecords, or a
// record count asked for) are kept in a temporary file as they are read, so
// a run sends its query once.
#include "platform/data/DB.h"

#include <memory>
#include <optional>

class QSqlQuery;

namespace kiv {

class TRecordSpool;

// A data set over an SQL query on any database Qt SQL reaches.
class TQtSqlDataSet : public TDataSet {
    KIV_PERSISTENT(TQtSqlDataSet)
public:
    // A closed data set, owned by Owner.
    explicit TQtSqlDataSet(TComponent* owner);
    ~TQtSqlDataSet() override;

    // Changing any of these closes the data set.
    const QString& ConnectionName() const { return FConnectionName; }
    void SetConnectionName(const QString& value);
    // The Qt SQL driver of the data set's own connection ("QPSQL", "QSQLITE" ...).
    const QString& DriverName() const { return FDriverName; }
    void SetDriverName(const QString& value);
    // The server's host name or address.
    const QString& HostName() const { return FHostName; }
    void SetHostName(const QString& value);
    // The server's port.
    int Port() const { return FPort; }  // 0: the driver's own
    void SetPort(int value);
    // The database on the server, or the file of a file database.
    const QString& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString& value);
    // The user the connection logs in as.
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value);
    // The environment variable the password is read from when the data set opens.
    const QString& PasswordVariable() const { return FPasswordVariable; }
    void SetPasswordVariable(const QString& value);
    // The query, run as it stands.
    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& value);
    // Kept in memory only; it takes the place of PasswordVariable.
    void SetPassword(const QString& value);

    // Options for the driver ("sslmode=require;connect_timeout=5"), as
    // QSqlDatabase::setConnectOptions takes them; not kept in a form.
    const QString& ConnectOptions() const { return FConnectOptions; }
    void SetConnectOptions(const QString& value);

    // Sets the connection's properties and options from a URL
    // (ParseConnectionURL): "postgresql://user@host:port/db?sslmode=require",
    // "mysql://...", "sqlite:///path/file.db", "odbc://DSN". The password
    // variable becomes the driver's usual one (PGPASSWORD, MYSQL_PWD); a
    // password inside the URL is refused. EDatabaseError for any other text.
    void SetConnectionURL(const QString& url);
    // True when Text is a URL SetConnectionURL takes.
    static bool IsConnectionURL(const QString& text);

    // Why the last open or fetch failed (empty after a success); the same
    // text is raised as EDatabaseError.
    const QString& ErrorText() const { return FErrorText; }
    // The connection in words, without the password ("QPSQL kiv@localhost:5432/sales").
    QString ConnectionText() const;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool GetRecord(int index, TRecordValues& values) override;
    int GetRecordCount() override;

private:
    void Connect();
    void Disconnect();
    void Execute();
    void ReadDefinitions();
    bool ReadNext(TRecordValues& values);
    bool ReadFromQuery(TRecordValues& values);
    void KeepTheRest();
    void StartSpool();
    bool Seek(int index);
    void Restart();
    [[noreturn]] void Fail(const QString& text);
    void Changing();

    QString FConnectionName;
    QString FDriverName;
    QString FHostName;
    int FPort = 0;
    QString FDatabaseName;
    QString FUserName;
    QString FPasswordVariable;
    QString FConnectOptions;
    QString FPassword;
    bool FPasswordSet = false;
    QString FSQL;
    QString FErrorText;

    // The connection in use: the application's or one made here (Own).
    QString FConnection;
    bool FOwnConnection = false;
    std::unique_ptr<QSqlQuery> FQuery;
    std::vector<TFieldType> FTypes;
    // FRow holds the row at FIndex when present; without it FIndex is the
    // index of the next row the source gives.
    std::optional<TRecordValues> FRow;
    int FIndex = 0;
    int FCount = -1;
    bool FDone = false;
    // Rows read from the query go into the spool too while Spooling; once
    // the query is read to its end, rows come from the spool (Replaying).
    std::unique_ptr<TRecordSpool> FSpool;
    bool FSpooling = false;
    bool FReplaying = false;
    // Index of the spool's first row (rows before it were passed unkept).
    int FSpoolBase = 0;
    // The query run for the field definitions, kept for the open that follows.
    bool FPending = false;
};

} // namespace kiv
