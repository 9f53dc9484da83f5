/*
 * Runs an SQL text through Qt SQL as a forward-only query and serves the base data set's records
 * by index while holding one row at a time. Connect either opens the application's named
 * connection or registers one of its own under a serial name, Execute runs the query, and
 * ReadDefinitions turns the result's columns into field definitions and the FTypes list. GetRecord
 * walks forward through Seek; a step back goes through Restart, which either replays kept rows or
 * runs the query again. While FSpooling, rows read are also appended to a TRecordSpool, and
 * KeepTheRest drains the query into it so the record count becomes known. InternalInitFieldDefs
 * leaves its query pending for InternalOpen to reuse, and every change to a connection property
 * passes through Changing, which closes the data set.
 */
#include "platform/data/QtSqlDataSet.h"
#include "platform/data/ConnectionURL.h"
#include "platform/data/RecordSpool.h"
#include "platform/data/VariantValues.h"
#include "platform/vcl/TypInfo.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace kiv {

// Password and ConnectOptions are not among these properties, so they are never read from or
// written to a form.
const TClassInfo& TQtSqlDataSet::StaticClassInfo()
{
    using D = TQtSqlDataSet;
    static const TClassInfo info =
        TClassBuilder<D>(QStringLiteral("TQtSqlDataSet"), &TDataSet::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("ConnectionName"), &D::ConnectionName, &D::SetConnectionName)
            .String(QStringLiteral("DriverName"), &D::DriverName, &D::SetDriverName)
            .String(QStringLiteral("HostName"), &D::HostName, &D::SetHostName)
            .Integer(QStringLiteral("Port"), &D::Port, &D::SetPort, 0)
            .String(QStringLiteral("DatabaseName"), &D::DatabaseName, &D::SetDatabaseName)
            .String(QStringLiteral("UserName"), &D::UserName, &D::SetUserName)
            .String(QStringLiteral("PasswordVariable"), &D::PasswordVariable, &D::SetPasswordVariable)
            .String(QStringLiteral("SQL"), &D::SQL, &D::SetSQL);
    return info;
}

static const TClassRegistration registerQtSqlDataSet(TQtSqlDataSet::StaticClassInfo());

TQtSqlDataSet::TQtSqlDataSet(TComponent* owner) : TDataSet(owner) {}

TQtSqlDataSet::~TQtSqlDataSet() { Disconnect(); }

// While the data set is being read (csReading), properties are only stored; at any other time the
// data set closes before the new value is taken.
void TQtSqlDataSet::Changing()
{
    if (HasState(csReading))
        return;
    Close();
    if (FPending)
        InternalClose();  // the query kept for the fields is of the old settings
}

// An equal value changes nothing and keeps the data set open; any other value closes it before it
// is stored.
#define KIV_SETTER(Name, Member)                    \
    void TQtSqlDataSet::Set##Name(const QString& value) \
    {                                               \
        if (value == Member)                        \
            return;                                 \
        Changing();                                 \
        Member = value;                             \
    }
KIV_SETTER(ConnectionName, FConnectionName)
KIV_SETTER(DriverName, FDriverName)
KIV_SETTER(HostName, FHostName)
KIV_SETTER(DatabaseName, FDatabaseName)
KIV_SETTER(UserName, FUserName)
KIV_SETTER(PasswordVariable, FPasswordVariable)
KIV_SETTER(SQL, FSQL)
#undef KIV_SETTER

void TQtSqlDataSet::SetPort(int value)
{
    if (value == FPort)
        return;
    Changing();
    FPort = value;
}

// There is no equality check here, so even the same password closes the data set; FPasswordSet
// makes it win over PasswordVariable in Connect.
void TQtSqlDataSet::SetPassword(const QString& value)
{
    Changing();
    FPassword = value;
    FPasswordSet = true;
}

bool TQtSqlDataSet::IsConnectionURL(const QString& text) { return ::kiv::IsConnectionURL(text); }

// Parsing comes before Changing, so a URL that ParseConnectionURL refuses leaves the settings and
// the open state as they were. ConnectionName is cleared so that Connect builds a connection of
// its own from these parts.
void TQtSqlDataSet::SetConnectionURL(const QString& text)
{
    const TConnectionURL c = ParseConnectionURL(text);
    Changing();
    FConnectionName.clear();
    FDriverName = c.DriverName;
    FHostName = c.HostName;
    FPort = c.Port;
    FDatabaseName = c.DatabaseName;
    FUserName = c.UserName;
    FPasswordVariable = c.PasswordVariable;
    FConnectOptions = c.ConnectOptions;
}

void TQtSqlDataSet::SetConnectOptions(const QString& value)
{
    if (value == FConnectOptions)
        return;
    Changing();
    FConnectOptions = value;
}

// For driver QPSQL, user kiv, host db, port 5432 and database sales, this gives "QPSQL
// kiv@db:5432/sales". Without a host it gives just the database name, a port of 0 is left out, and
// options follow in parentheses.
QString TQtSqlDataSet::ConnectionText() const
{
    if (!FConnectionName.isEmpty())
        return QStringLiteral("connection \"%1\"").arg(FConnectionName);
    QString where = FDatabaseName;
    if (!FHostName.isEmpty())
        where = QStringLiteral("%1%2/%3").arg(FHostName, FPort ? QStringLiteral(":%1").arg(FPort) : QString(), FDatabaseName);
    if (!FUserName.isEmpty())
        where = FUserName + QLatin1Char('@') + where;
    if (!FConnectOptions.isEmpty())
        where += QStringLiteral(" (%1)").arg(FConnectOptions);
    return QStringLiteral("%1 %2").arg(FDriverName.isEmpty() ? QStringLiteral("(no driver)") : FDriverName, where);
}

// The text is stored before the throw so that ErrorText still tells the reason after the exception
// has been caught.
void TQtSqlDataSet::Fail(const QString& text)
{
    FErrorText = text;
    throw EDatabaseError(text);
}

void TQtSqlDataSet::Connect()
{
    // Clearing first means that any call to Connect that returns leaves ErrorText empty; a
    // non-empty FConnection means it is already connected.
    FErrorText.clear();
    if (!FConnection.isEmpty())
        return;
    if (FSQL.trimmed().isEmpty())
        Fail(QStringLiteral("No SQL text is given"));
    // The named connection stays the application's: FOwnConnection is false, so Disconnect neither
    // closes nor removes it.
    if (!FConnectionName.isEmpty()) {
        if (!QSqlDatabase::contains(FConnectionName))
            Fail(QStringLiteral("There is no Qt SQL connection named \"%1\"").arg(FConnectionName));
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, true);
        if (!db.isOpen())
            Fail(QStringLiteral("Cannot open the Qt SQL connection \"%1\": %2").arg(FConnectionName, db.lastError().text()));
        FConnection = FConnectionName;
        FOwnConnection = false;
        return;
    }
    if (FDriverName.isEmpty())
        Fail(QStringLiteral("Neither a connection name nor a driver is given"));
    if (!QSqlDatabase::isDriverAvailable(FDriverName))
        Fail(QStringLiteral("The Qt SQL driver %1 is not installed (installed: %2)")
                 .arg(FDriverName, QSqlDatabase::drivers().join(QStringLiteral(", "))));
    // Each connection name must be unique within the process; the atomic counter gives data sets
    // on different threads distinct names.
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("kiv-data-set-%1").arg(++serial);
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(FDriverName, name);
        db.setHostName(FHostName);
        if (FPort > 0)
            db.setPort(FPort);
        db.setDatabaseName(FDriverName == QLatin1String("QSQLITE") ? ResolveDataFileName(this, FDatabaseName) : FDatabaseName);
        db.setUserName(FUserName);
        db.setConnectOptions(FConnectOptions);
        // A password set in code comes first, then the environment variable, and it is read only
        // at connect time; otherwise no password is set.
        if (FPasswordSet)
            db.setPassword(FPassword);
        else if (!FPasswordVariable.isEmpty() && qEnvironmentVariableIsSet(FPasswordVariable.toLocal8Bit().constData()))
            db.setPassword(qEnvironmentVariable(FPasswordVariable.toLocal8Bit().constData()));
        if (!db.open())
            why = db.lastError().text();
    }
    // why stays null when open succeeded. A failed connection is removed before raising, so its
    // name is not left registered.
    if (!why.isNull()) {
        QSqlDatabase::removeDatabase(name);
        Fail(QStringLiteral("Cannot connect to %1: %2").arg(ConnectionText(), why.trimmed()));
    }
    FConnection = name;
    FOwnConnection = true;
}

void TQtSqlDataSet::Disconnect()
{
    // The query is released before the connection it runs on is closed and removed.
    FQuery.reset();
    if (FOwnConnection && !FConnection.isEmpty()) {
        QSqlDatabase::database(FConnection, false).close();
        QSqlDatabase::removeDatabase(FConnection);
    }
    FConnection.clear();
    FOwnConnection = false;
}

// Runs the query anew; rows are kept from the first when KeepRecords is set.
void TQtSqlDataSet::Execute()
{
    FQuery.reset();
    FSpool.reset();
    FSpooling = FReplaying = false;
    auto query = std::make_unique<QSqlQuery>(QSqlDatabase::database(FConnection, false));
    // Forward-only lets the driver avoid buffering the whole result, but the query cannot go back:
    // a return to an earlier row needs the spool or a new run.
    query->setForwardOnly(true);
    // Decimals come as their text: exact.
    query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query->exec(FSQL))
        Fail(QStringLiteral("SQL error on %1: %2 (query: %3)")
                 .arg(ConnectionText(), query->lastError().text().trimmed(), FSQL.simplified()));
    // isSelect is false for a statement that returns no rows, such as an UPDATE.
    if (!query->isSelect())
        Fail(QStringLiteral("The SQL text is not a query (on %1: %2)").arg(ConnectionText(), FSQL.simplified()));
    FQuery = std::move(query);
    // With KeepRecords set, rows are spooled from the first one on, so Restart can replay them
    // instead of running the query again.
    if (KeepRecords()) {
        FSpool = std::make_unique<TRecordSpool>();
        FSpooling = true;
    }
}

namespace {

// Decimal columns by driver and the driver's own type codes.
bool IsDecimalColumn(const QString& driver, const QSqlField& field)
{
    if (driver == QLatin1String("QPSQL"))
        return field.typeID() == 1700;  // numeric
    if (driver == QLatin1String("QMYSQL"))
        return field.typeID() == 0 || field.typeID() == 246;  // decimal
    // For other drivers no column counts as decimal, and their type comes from the metatype alone.
    return false;
}

} // namespace

// FTypes runs parallel to the field definitions, and ReadFromQuery converts each column with the
// type at the same position.
void TQtSqlDataSet::ReadDefinitions()
{
    const QSqlRecord record = FQuery->record();
    const QString driver = QSqlDatabase::database(FConnection, false).driverName();
    FieldDefs().Clear();
    FTypes.clear();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        TFieldType type = FieldTypeOfVariant(field.metaType(), IsDecimalColumn(driver, field));
        // SQLite's integers are 64-bit whatever the column says.
        if (type == ftInteger && driver == QLatin1String("QSQLITE"))
            type = ftLargeint;
        QString name = field.name();
        if (name.isEmpty())
            name = QStringLiteral("Column%1").arg(i + 1);
        // Columns of the same name (a join) are told apart by a suffix.
        const QString base = name;
        // Names id, id, id become id, id_1, id_2.
        for (int n = 1; FieldDefs().IndexOf(name) >= 0; ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        // A size is kept only for string columns that report a length from 1 to 65535; any other
        // column gets 0.
        FieldDefs().Add(name, type, type == ftString && field.length() > 0 && field.length() < 65536 ? field.length() : 0);
        FTypes.push_back(type);
    }
}

// This returns false once the query is gone, which is the case after KeepTheRest.
bool TQtSqlDataSet::ReadFromQuery(TRecordValues& values)
{
    if (!FQuery)
        return false;
    if (!FQuery->next()) {
        // next() returns false both at the end and on an error, so lastError is what tells them
        // apart.
        if (FQuery->lastError().type() != QSqlError::NoError)
            Fail(QStringLiteral("SQL error on %1: %2 (query: %3)")
                     .arg(ConnectionText(), FQuery->lastError().text().trimmed(), FSQL.simplified()));
        // finish releases the result set at the end while the connection stays open.
        FQuery->finish();
        return false;
    }
    values.clear();
    values.reserve(FTypes.size());
    for (size_t i = 0; i < FTypes.size(); ++i)
        values.push_back(FieldValueOfVariant(FQuery->value(int(i)), FTypes[i]));
    if (FSpooling)
        FSpool->Append(values);
    return true;
}

bool TQtSqlDataSet::ReadNext(TRecordValues& values)
{
    return FReplaying ? FSpool->Read(values) : ReadFromQuery(values);
}

// Reads the rest of the query into the spool and reads on from there, at the
// row the walk stands; the record count is known from here on.
void TQtSqlDataSet::KeepTheRest()
{
    // consumed counts the rows passed plus the held one. For example, at FIndex 3 with a row held
    // and FSpoolBase 2, the loop below skips spool rows 2 and 3, so the next read gives row 4.
    if (FReplaying)
        return;
    const int consumed = FIndex + (FRow ? 1 : 0);
    if (!FSpooling)
        StartSpool();
    TRecordValues row;
    // When FDone is set the query is already at its end, and nothing remains to drain.
    if (!FDone)
        while (ReadFromQuery(row)) {
        }
    FSpooling = false;
    FQuery.reset();
    // The count is the rows passed unkept plus those in the spool: a base of 2 and 8 spooled rows
    // gives 10.
    FCount = FSpoolBase + int(FSpool->Count());
    FSpool->Rewind();
    for (int i = FSpoolBase; i < consumed; ++i)
        FSpool->Read(row);
    FReplaying = true;
}

// Keeps the rows from the one the walk stands on. Rows already passed are
// not kept: a First after them runs the query again.
void TQtSqlDataSet::StartSpool()
{
    // The spool's first row must carry index FIndex: the held row when there is one, otherwise the
    // next row the query gives.
    FSpool = std::make_unique<TRecordSpool>();
    FSpooling = true;
    FSpoolBase = FIndex;
    if (FRow)
        FSpool->Append(*FRow);
}

void TQtSqlDataSet::Restart()
{
    // A spool still filling is drained first, so that its rows can be replayed when it covers the
    // result from row 0.
    if (FSpooling)
        KeepTheRest();
    // The kept rows serve a First while they are asked for (KeepRecords);
    // otherwise it runs the query again and reads what the tables hold now.
    if (FReplaying && FSpoolBase == 0 && KeepRecords()) {
        FSpool->Rewind();
    } else {
        FSpoolBase = 0;
        Execute();
    }
    FRow.reset();
    FIndex = 0;
    FDone = false;
}

// For example, holding row 2, Seek(5) drops it and moves FIndex to 3, reads rows 3 and 4 without
// keeping them, then holds row 5 and returns true. If there are only rows 0 to 3, reading stops at
// FIndex 4 and sets FCount to 4, and the call returns false.
bool TQtSqlDataSet::Seek(int index)
{
    if (index < FIndex)
        Restart();
    if (FRow && FIndex < index) {
        FRow.reset();
        ++FIndex;
    }
    TRecordValues row;
    while (!FRow && !FDone) {
        if (!ReadNext(row)) {
            FDone = true;
            FCount = FIndex;
        } else if (FIndex < index) {
            ++FIndex;
        } else {
            FRow = std::move(row);
        }
    }
    return FRow && FIndex == index;
}

// The fields come from the query run for them, which is kept: the open that
// usually follows reads its rows instead of running it again.
void TQtSqlDataSet::InternalInitFieldDefs()
{
    // A failure drops the query and the connection, so no half-made state is left pending.
    try {
        Connect();
        Execute();
        ReadDefinitions();
        FPending = true;
    } catch (...) {
        InternalClose();
        throw;
    }
}

void TQtSqlDataSet::InternalOpen()
{
    // The query kept by InternalInitFieldDefs is read from its first row. A spool is created only
    // if KeepRecords was set after Execute ran.
    if (FPending && FQuery) {
        FPending = false;
        if (KeepRecords() && !FSpool) {
            FSpool = std::make_unique<TRecordSpool>();
            FSpooling = true;
        }
        return;
    }
    // Anything left from an earlier open is dropped before a fresh connection and run.
    InternalClose();
    try {
        Connect();
        Execute();
        ReadDefinitions();
    } catch (...) {
        InternalClose();
        throw;
    }
}

void TQtSqlDataSet::InternalClose()
{
    FPending = false;
    FSpool.reset();
    FSpooling = FReplaying = false;
    FSpoolBase = 0;
    FRow.reset();
    FIndex = 0;
    // -1 means the count is not yet known.
    FCount = -1;
    FDone = false;
    Disconnect();
}

bool TQtSqlDataSet::GetRecord(int index, TRecordValues& values)
{
    // Neither a query nor replayable rows means the data set is closed.
    if (index < 0 || (!FQuery && !FReplaying))
        return false;
    // Asked to keep its rows once open (a report of several passes over an
    // open data set): from the first record on, the rows read are kept.
    if (KeepRecords() && !FSpool && FQuery)
        StartSpool();
    if (!Seek(index))
        return false;
    values = *FRow;
    return true;
}

int TQtSqlDataSet::GetRecordCount()
{
    // Without a connection the data set is closed and counts as empty.
    if (FConnection.isEmpty())
        return 0;
    // The count comes from reading the whole rest of the result into the spool once; later reads
    // replay it rather than querying again.
    if (FCount < 0)
        KeepTheRest();
    return FCount;
}

} // namespace kiv
