#include "platform/data/SQLiteDataSet.h"
#include "platform/vcl/TypInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>

namespace kiv {

const TClassInfo& TSQLiteDataSet::StaticClassInfo()
{
    static const TClassInfo info =
        TClassBuilder<TSQLiteDataSet>(QStringLiteral("TSQLiteDataSet"), &TDataSet::StaticClassInfo())
            .Creatable()
            .String(QStringLiteral("DatabaseName"), &TSQLiteDataSet::DatabaseName, &TSQLiteDataSet::SetDatabaseName)
            .String(QStringLiteral("SQL"), &TSQLiteDataSet::SQL, &TSQLiteDataSet::SetSQL);
    return info;
}

static const TClassRegistration registerSQLiteDataSet(TSQLiteDataSet::StaticClassInfo());

TSQLiteDataSet::TSQLiteDataSet(TComponent* owner) : TDataSet(owner) {}

TSQLiteDataSet::~TSQLiteDataSet()
{
    DropKept();
    FCursor.Release();
}

void TSQLiteDataSet::TCursor::Release()
{
    if (Stmt)
        sqlite3_finalize(Stmt);
    Stmt = nullptr;
    if (Db)
        sqlite3_close(Db);
    Db = nullptr;
}

void TSQLiteDataSet::SetDatabaseName(const QString& value)
{
    if (value == FDatabaseName)
        return;
    if (!HasState(csReading))
        Close();
    FDatabaseName = value;
}

void TSQLiteDataSet::SetSQL(const QString& value)
{
    if (value == FSQL)
        return;
    if (!HasState(csReading))
        Close();
    FSQL = value;
}

void TSQLiteDataSet::Fail(const QString& text)
{
    FErrorText = text;
    throw EDatabaseError(text);
}

TFieldType TSQLiteDataSet::FieldTypeOfDeclaration(const QString& declared, int* size)
{
    const QString d = declared.trimmed().toUpper();
    if (size) {
        *size = 0;
        static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d{1,5})"));
        const auto m = re.match(d);
        if (m.hasMatch())
            *size = m.captured(1).toInt();
    }
    if (d.isEmpty())
        return ftUnknown;
    auto has = [&](const char* s) { return d.contains(QLatin1String(s)); };
    if (has("BOOL"))
        return ftBoolean;
    if (has("BIGINT") || has("INT8") || d == QLatin1String("INTEGER"))
        return ftLargeint;
    if (has("SMALLINT") || has("TINYINT") || has("INT2"))
        return ftSmallint;
    if (has("INT"))
        return ftInteger;
    if (has("DATETIME") || has("TIMESTAMP"))
        return ftDateTime;
    if (has("DATE"))
        return ftDate;
    if (has("TIME"))
        return ftTime;
    if (has("MONEY") || has("CURRENCY"))
        return ftCurrency;
    if (has("NUMERIC") || has("DECIMAL"))
        return ftBCD;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return ftFloat;
    if (has("MEMO") || has("CLOB") || has("LONGTEXT") || has("MEDIUMTEXT"))
        return ftMemo;
    if (has("CHAR") || has("TEXT") || has("STRING"))
        return ftString;
    if (has("GRAPHIC") || has("IMAGE") || has("PICTURE"))
        return ftGraphic;
    if (has("BLOB") || has("BINARY"))
        return ftBlob;
    return ftUnknown;
}

void TSQLiteDataSet::Prepare(TCursor& c)
{
    FErrorText.clear();
    if (FDatabaseName.isEmpty())
        Fail(QStringLiteral("No database file is given"));
    if (FSQL.trimmed().isEmpty())
        Fail(QStringLiteral("No SQL text is given"));
    const QString file = ResolveDataFileName(this, FDatabaseName);
    const QByteArray path = QFile::encodeName(file);
    // Read-only and never created: a missing file is an error, not a new database.
    // The connection is the data set's own and used by one thread at a time,
    // so it takes no lock of its own on every call.
    const int rc = sqlite3_open_v2(path.constData(), &c.Db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(c.Db ? sqlite3_errmsg(c.Db) : sqlite3_errstr(rc));
        c.Release();
        Fail(QStringLiteral("Cannot open database %1: %2").arg(file, why));
    }
    sqlite3_busy_timeout(c.Db, 5000);
    // 8 MiB of pages; a sort keeps as much in memory before it spills to its
    // temporary files. More buys no speed on large reports, only memory.
    sqlite3_exec(c.Db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
    const QByteArray sql = FSQL.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(c.Db, sql.constData(), int(sql.size()), &c.Stmt, &tail) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(c.Db));
        c.Release();
        Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, why));
    }
    if (!c.Stmt) {
        c.Release();
        Fail(QStringLiteral("The SQL text holds no statement"));
    }
    const QString rest = QString::fromUtf8(tail).trimmed();
    if (!rest.isEmpty() && !QString(rest).remove(QLatin1Char(';')).trimmed().isEmpty()) {
        c.Release();
        Fail(QStringLiteral("The SQL text holds more than one statement"));
    }
    if (sqlite3_column_count(c.Stmt) == 0) {
        c.Release();
        Fail(QStringLiteral("The SQL text is not a query"));
    }
}

namespace {

TFieldType FieldTypeOfValue(int storageClass)
{
    switch (storageClass) {
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftString;
    }
}

// The storage classes of the first value that is not NULL in each of the
// given columns, read by a statement of its own over the same query (NULL
// where a column holds nothing else).
std::vector<int> FirstValueClasses(sqlite3* db, const QByteArray& sql, const std::vector<int>& columns)
{
    std::vector<int> classes(columns.size(), SQLITE_NULL);
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &probe, nullptr) != SQLITE_OK || !probe) {
        sqlite3_finalize(probe);
        return classes;
    }
    size_t open = columns.size();
    while (open > 0 && sqlite3_step(probe) == SQLITE_ROW)
        for (size_t k = 0; k < columns.size(); ++k)
            if (classes[k] == SQLITE_NULL && (classes[k] = sqlite3_column_type(probe, columns[k])) != SQLITE_NULL)
                --open;
    sqlite3_finalize(probe);
    return classes;
}

// The query without its outermost ORDER BY: a count is the same in any
// order (a LIMIT after it stays), and SQLite would sort every row to count
// them. Empty when there is none. Quotes, comments and parentheses are
// stepped over, so only the clause of the statement itself is found.
QString WithoutOuterOrderBy(const QString& sql)
{
    const qsizetype n = sql.size();
    int depth = 0;
    qsizetype orderAt = -1, limitAt = -1, lastWordAt = -1;
    QString lastWord;
    auto skipTo = [&](qsizetype from, QStringView end) {
        const qsizetype at = sql.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            // a doubled quote stands for itself
            qsizetype j = i + 1;
            while (j < n && (sql[j] != c || (j + 1 < n && sql[j + 1] == c)))
                j += sql[j] == c ? 2 : 1;
            i = j + 1;
        } else if (c == u'[') {
            i = skipTo(i + 1, u"]");
        } else if (c == u'-' && next == u'-') {
            i = skipTo(i + 2, u"\n");
            continue;
        } else if (c == u'/' && next == u'*') {
            i = skipTo(i + 2, u"*/");
            continue;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            if (depth == 0) {
                if (word == QLatin1String("BY") && lastWord == QLatin1String("ORDER")) {
                    orderAt = lastWordAt;
                    limitAt = -1;
                } else if (word == QLatin1String("LIMIT") && orderAt >= 0) {
                    limitAt = i;
                }
            }
            lastWord = word;
            lastWordAt = i;
            i = j;
            continue;
        } else {
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            ++i;
            if (c.isSpace())
                continue;
        }
        lastWord.clear();
    }
    if (orderAt < 0)
        return QString();
    return sql.left(orderAt) + (limitAt >= 0 ? sql.mid(limitAt) : QString());
}

} // namespace

// Definitions from the declared column types; a column without one (an
// expression) takes the kind of its first value that is not NULL.
void TSQLiteDataSet::ReadDefinitions(TCursor& c, bool onRow)
{
    const int columns = sqlite3_column_count(c.Stmt);
    FieldDefs().Clear();
    FTypes.clear();
    // Undeclared columns whose first row is NULL are typed by reading on.
    std::vector<int> unknown;
    for (int i = 0; onRow && i < columns; ++i) {
        const char* declared = sqlite3_column_decltype(c.Stmt, i);
        if (FieldTypeOfDeclaration(QString::fromUtf8(declared ? declared : ""), nullptr) == ftUnknown &&
            sqlite3_column_type(c.Stmt, i) == SQLITE_NULL)
            unknown.push_back(i);
    }
    const std::vector<int> later = unknown.empty() ? std::vector<int>() : FirstValueClasses(c.Db, FSQL.toUtf8(), unknown);
    for (int i = 0; i < columns; ++i) {
        const char* declared = sqlite3_column_decltype(c.Stmt, i);
        int size = 0;
        TFieldType type = FieldTypeOfDeclaration(QString::fromUtf8(declared ? declared : ""), &size);
        if (type == ftUnknown) {
            int storage = onRow ? sqlite3_column_type(c.Stmt, i) : SQLITE_NULL;
            if (const auto at = std::find(unknown.begin(), unknown.end(), i); at != unknown.end())
                storage = later[size_t(at - unknown.begin())];
            type = FieldTypeOfValue(storage);
        }
        QString name = QString::fromUtf8(sqlite3_column_name(c.Stmt, i));
        if (name.isEmpty())
            name = QStringLiteral("Column%1").arg(i + 1);
        // Columns of the same name (a join) are told apart by a suffix.
        const QString base = name;
        for (int n = 1; FieldDefs().IndexOf(name) >= 0; ++n)
            name = QStringLiteral("%1_%2").arg(base).arg(n);
        FieldDefs().Add(name, type, size);
        FTypes.push_back(type);
    }
}

TRecordValues TSQLiteDataSet::ReadRow(sqlite3_stmt* stmt) const
{
    const int columns = int(FTypes.size());
    TRecordValues row;
    row.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        const TFieldType type = FTypes[size_t(i)];
        TFieldValue v;
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: {
            const int64_t n = sqlite3_column_int64(stmt, i);
            if (type == ftBoolean)
                v = n != 0;
            else if (IsDateTimeFieldType(type))
                v = 25569.0 + double(n) / 86400.0;  // Unix time
            else
                v = n;
            break;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(stmt, i);
            v = IsDateTimeFieldType(type) ? d - 2415018.5 : d;  // Julian day number
            break;
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            const int bytes = sqlite3_column_bytes(stmt, i);
            const QString s = QString::fromUtf8(text, bytes);
            TDateTime dt;
            if (IsDateTimeFieldType(type) && TryIsoTextToDateTime(s, dt))
                v = dt;
            else if (type == ftBoolean && (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")))
                v = true;
            else if (type == ftBoolean && (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0")))
                v = false;
            else
                v = s;
            break;
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            const int bytes = sqlite3_column_bytes(stmt, i);
            v = QByteArray(data, bytes);
            break;
        }
        default:
            break;
        }
        row.push_back(std::move(v));
    }
    return row;
}

namespace {
const char KeptTable[] = "temp.kiv_kept_rows";
}

// The next row of the cursor; a row of the query is copied into the kept rows
// while they are being kept. Rows that cannot be kept (a full disk) end the
// keeping: a later First runs the query again, as without it.
int TSQLiteDataSet::Step()
{
    const int rc = sqlite3_step(FCursor.Stmt);
    if (rc == SQLITE_ROW && FKeeper)
        KeepCurrentRow();
    return rc;
}

// Copies the row the cursor stands on into the kept rows; a row that cannot
// be kept ends the keeping.
void TSQLiteDataSet::KeepCurrentRow()
{
    const int columns = sqlite3_column_count(FCursor.Stmt);
    for (int i = 0; i < columns; ++i)
        sqlite3_bind_value(FKeeper, i + 1, sqlite3_column_value(FCursor.Stmt, i));
    const int kept = sqlite3_step(FKeeper);
    sqlite3_reset(FKeeper);
    if (kept != SQLITE_DONE)
        DropKept();
}

// Begins keeping at the first row: a table of untyped columns (values keep
// their storage class) and the statement that fills it.
void TSQLiteDataSet::StartKeeping()
{
    const int columns = sqlite3_column_count(FCursor.Stmt);
    QString create = QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (").arg(QLatin1String(KeptTable));
    QString insert = QStringLiteral("INSERT INTO %1 VALUES (").arg(QLatin1String(KeptTable));
    for (int i = 0; i < columns; ++i) {
        create += QStringLiteral("%1c%2").arg(i ? QStringLiteral(", ") : QString()).arg(i);
        insert += i ? QStringLiteral(", ?") : QStringLiteral("?");
    }
    create += QStringLiteral(")");
    insert += QStringLiteral(")");
    if (sqlite3_exec(FCursor.Db, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    const QByteArray sql = insert.toUtf8();
    if (sqlite3_prepare_v2(FCursor.Db, sql.constData(), int(sql.size()), &FKeeper, nullptr) != SQLITE_OK) {
        sqlite3_finalize(FKeeper);
        FKeeper = nullptr;
        return;
    }
    // One transaction for all the rows: a commit per row costs more than the row.
    FKeepingTransaction = sqlite3_exec(FCursor.Db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The first row is read already: the cursor still stands on it.
    if (FRow)
        KeepCurrentRow();
}

// Ends the transaction of the kept rows. A commit, also when they are given
// up: a rollback would abort the query that is being read.
bool TSQLiteDataSet::EndKeepingTransaction()
{
    if (!FKeepingTransaction)
        return true;
    FKeepingTransaction = false;
    return sqlite3_exec(FCursor.Db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void TSQLiteDataSet::DropKept()
{
    if (FKeeper)
        sqlite3_finalize(FKeeper);
    FKeeper = nullptr;
    EndKeepingTransaction();
    FReplaying = false;
}

// Reads the rest of the query into the kept rows and turns the cursor to
// them (not yet stepped); the row count is known from here on. False when the
// rows cannot all be kept: keeping has ended, and the query may have moved on.
bool TSQLiteDataSet::KeepTheRest()
{
    int rows = FIndex + (FRow ? 1 : 0);
    int rc = SQLITE_ROW;
    while (!FDone && FKeeper && (rc = Step()) == SQLITE_ROW)
        ++rows;
    if (!FKeeper || !(FDone || rc == SQLITE_DONE)) {
        DropKept();
        return false;
    }
    sqlite3_reset(FKeeper);
    if (!EndKeepingTransaction()) {
        DropKept();
        return false;
    }
    sqlite3_stmt* replay = nullptr;
    const QByteArray sql = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(KeptTable)).toUtf8();
    if (sqlite3_prepare_v2(FCursor.Db, sql.constData(), int(sql.size()), &replay, nullptr) != SQLITE_OK) {
        sqlite3_finalize(replay);
        DropKept();
        return false;
    }
    sqlite3_finalize(FKeeper);
    FKeeper = nullptr;
    sqlite3_finalize(FCursor.Stmt);
    FCursor.Stmt = replay;
    FReplaying = true;
    if (FCount < 0)
        FCount = rows;
    return true;
}

void TSQLiteDataSet::Restart()
{
    if (FKeeper) {
        // The rest of the query goes into the kept rows, which are read from
        // here on: the query is not run again.
        KeepTheRest();
    } else if (FReplaying && !KeepRecords()) {
        // Nobody asks for the kept rows any more: First runs the query again.
        const QByteArray sql = FSQL.toUtf8();
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(FCursor.Db, sql.constData(), int(sql.size()), &query, nullptr) == SQLITE_OK && query) {
            sqlite3_finalize(FCursor.Stmt);
            FCursor.Stmt = query;
            DropKept();
            sqlite3_exec(FCursor.Db, "DROP TABLE IF EXISTS temp.kiv_kept_rows", nullptr, nullptr, nullptr);
        } else {
            sqlite3_finalize(query);
        }
    }
    sqlite3_reset(FCursor.Stmt);
    FRow.reset();
    FIndex = 0;
    FDone = false;
}

bool TSQLiteDataSet::Seek(int index)
{
    if (index < FIndex)
        Restart();
    if (FIndex == 0 && !FDone && !FKeeper && !FReplaying && KeepRecords())
        StartKeeping();
    if (FRow && FIndex < index) {
        FRow.reset();
        ++FIndex;
    }
    while (!FRow && !FDone) {
        const int rc = Step();
        if (rc == SQLITE_ROW) {
            if (FIndex < index)
                ++FIndex;  // passed over without reading its values
            else
                FRow = ReadRow(FCursor.Stmt);
        } else if (rc == SQLITE_DONE) {
            FDone = true;
            FCount = FIndex;
        } else {
            FDone = true;
            Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(FCursor.Db))));
        }
    }
    return FRow && FIndex == index;
}

void TSQLiteDataSet::InternalInitFieldDefs()
{
    TCursor c;
    try {
        Prepare(c);
        const int rc = sqlite3_step(c.Stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(c.Db))));
        ReadDefinitions(c, rc == SQLITE_ROW);
    } catch (...) {
        c.Release();
        throw;
    }
    c.Release();
}

void TSQLiteDataSet::InternalOpen()
{
    DropKept();
    FCursor.Release();
    FRow.reset();
    FIndex = 0;
    FCount = -1;
    FDone = false;
    try {
        Prepare(FCursor);
        const int rc = sqlite3_step(FCursor.Stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(FCursor.Db))));
        ReadDefinitions(FCursor, rc == SQLITE_ROW);
        if (rc == SQLITE_ROW) {
            FRow = ReadRow(FCursor.Stmt);
        } else {
            FDone = true;
            FCount = 0;
        }
    } catch (...) {
        FCursor.Release();
        FRow.reset();
        throw;
    }
}

void TSQLiteDataSet::InternalClose()
{
    DropKept();
    FCursor.Release();
    FRow.reset();
    FIndex = 0;
    FCount = -1;
    FDone = false;
}

bool TSQLiteDataSet::GetRecord(int index, TRecordValues& values)
{
    if (index < 0 || !FCursor.Stmt)
        return false;
    if (!Seek(index))
        return false;
    values = *FRow;
    return true;
}

// The number of rows. Rows that are kept are kept now, all of them: the
// count comes with them and the query is not run a second time. Otherwise
// the query is counted as a subquery, which spares its sorting, or stepped
// through where SQLite refuses that.
int TSQLiteDataSet::GetRecordCount()
{
    if (!FCursor.Stmt)
        return 0;
    if (FCount < 0 && KeepRecords() && !FReplaying) {
        if (FIndex == 0 && !FDone && !FKeeper)
            StartKeeping();
        const int consumed = FIndex + (FRow ? 1 : 0);
        const bool keeping = FKeeper != nullptr;
        if (keeping && KeepTheRest()) {
            // The kept rows are read on from where the query stood.
            for (int i = 0; i < consumed; ++i)
                if (sqlite3_step(FCursor.Stmt) != SQLITE_ROW)
                    Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(FCursor.Db))));
            return FCount;
        }
        if (keeping) {
            // The query moved on while rows were kept: it is run again up to
            // where it stood.
            const QByteArray sql = FSQL.toUtf8();
            sqlite3_stmt* query = nullptr;
            if (sqlite3_prepare_v2(FCursor.Db, sql.constData(), int(sql.size()), &query, nullptr) != SQLITE_OK || !query) {
                sqlite3_finalize(query);
                Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(FCursor.Db))));
            }
            sqlite3_finalize(FCursor.Stmt);
            FCursor.Stmt = query;
            FDone = false;
            for (int i = 0; i < consumed; ++i)
                if (sqlite3_step(FCursor.Stmt) != SQLITE_ROW)
                    Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(FCursor.Db))));
        }
    }
    if (FCount < 0) {
        QString inner = FSQL.trimmed();
        while (inner.endsWith(QLatin1Char(';')))
            inner = inner.chopped(1).trimmed();
        // Unsorted where SQLite takes the query so, else as it stands.
        for (const QString& query : {WithoutOuterOrderBy(inner), inner}) {
            if (query.isEmpty())
                continue;
            const QByteArray counted = QStringLiteral("SELECT COUNT(*) FROM (%1\n)").arg(query).toUtf8();
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(FCursor.Db, counted.constData(), int(counted.size()), &stmt, nullptr) == SQLITE_OK &&
                stmt && sqlite3_step(stmt) == SQLITE_ROW) {
                FCount = int(std::min<sqlite3_int64>(sqlite3_column_int64(stmt, 0), INT32_MAX));
                sqlite3_finalize(stmt);
                return FCount;
            }
            sqlite3_finalize(stmt);
        }
        TCursor c;
        try {
            Prepare(c);
            int count = 0;
            int rc;
            while ((rc = sqlite3_step(c.Stmt)) == SQLITE_ROW)
                ++count;
            if (rc != SQLITE_DONE)
                Fail(QStringLiteral("SQL error in %1: %2").arg(FDatabaseName, QString::fromUtf8(sqlite3_errmsg(c.Db))));
            FCount = count;
        } catch (...) {
            c.Release();
            throw;
        }
        c.Release();
    }
    return FCount;
}

} // namespace kiv
