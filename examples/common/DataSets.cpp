/*
 * Points a form's data set at the database a program was given: a Qt SQL connection URL or a file.
 * A file path is made absolute and given to a SQLite, Qt SQL or in-memory data set. A URL goes to
 * a Qt SQL data set as it stands. A SQLite data set is swapped for a new Qt SQL data set by
 * ReplaceByQtSql, which moves its fields and retargets every data source in the owner tree.
 * Messages show the database through MaskConnectionURL.
 */
#include "common/DataSets.h"
#include "platform/data/ConnectionURL.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/QtSqlDataSet.h"
#include "platform/data/SQLiteDataSet.h"
#include "platform/rtl/Options.h"

#include <QFileInfo>
#include <functional>

namespace kiv::examples {

namespace {

// Depth first over everything Root owns, directly or not: each component is visited before its own
// components, and Root itself is not visited.
void Walk(TComponent* root, const std::function<void(TComponent*)>& visit)
{
    for (int i = 0; i < root->ComponentCount(); ++i) {
        visit(root->Components(i));
        Walk(root->Components(i), visit);
    }
}

TQtSqlDataSet* ReplaceByQtSql(TSQLiteDataSet* old, const QString& url)
{
    old->Close();
    auto* set = new TQtSqlDataSet(old->Owner());
    // If the URL is refused, the new set is freed and the error rethrown, so Old stays in place,
    // closed but otherwise untouched.
    try {
        set->SetConnectionURL(url);
    } catch (...) {
        set->Free();
        throw;
    }
    set->SetSQL(old->SQL());
    set->SetKeepRecords(old->KeepRecords());
    // Takes fields from the front until Old has none left.
    while (old->Fields().Count() > 0)
        old->Fields()[0]->SetDataSet(set);
    // Starts from the topmost owner so that a data source anywhere in the same component tree is
    // retargeted, not only Old's siblings; an unowned Old is its own root.
    TComponent* root = old->Owner() ? old->Owner() : old;
    while (root->Owner())
        root = root->Owner();
    Walk(root, [&](TComponent* c) {
        if (auto source = dynamic_cast<TDataSource*>(c); source && source->DataSet() == old)
            source->SetDataSet(set);
    });
    // The name is read before Old is freed and given to the replacement afterwards, so the two
    // never hold it at the same time.
    const QString name = old->Name();
    old->Free();
    set->SetName(name);
    return set;
}

} // namespace

bool IsDatabaseURL(const QString& database) { return IsConnectionURL(database); }

void CheckDatabaseArgument(const QString& database)
{
    // A file name passes at once; a URL is refused only when ConnectionURLFault reports something.
    if (!IsDatabaseURL(database))
        return;
    if (const QString fault = ConnectionURLFault(database); !fault.isEmpty())
        throw EKivUsage(fault);
}

void CheckDatabaseFile(const QString& file)
{
    KivCheckInputFile(QStringLiteral("database"), file, ShownDatabase(file));
}

QString ShownDatabase(const QString& database) { return MaskConnectionURL(database); }

TDataSet* SetDataSetDatabase(TDataSet* set, const QString& database)
{
    if (IsDatabaseURL(database)) {
        if (auto qt = dynamic_cast<TQtSqlDataSet*>(set)) {
            qt->SetConnectionURL(database);
            return qt;
        }
        if (auto lite = dynamic_cast<TSQLiteDataSet*>(set))
            return ReplaceByQtSql(lite, database);
        throw Exception(
            QStringLiteral("Data set %1 reads no database: it cannot take %2").arg(set->Name(), MaskConnectionURL(database)));
    }
    const QString path = QFileInfo(database).absoluteFilePath();
    if (auto lite = dynamic_cast<TSQLiteDataSet*>(set)) {
        lite->SetDatabaseName(path);
        return lite;
    }
    if (auto qt = dynamic_cast<TQtSqlDataSet*>(set)) {
        // A Qt SQL set given a file is switched to the sqlite URL form first, then gets the
        // absolute path as its database name.
        qt->SetConnectionURL(QStringLiteral("sqlite:///"));
        qt->SetDatabaseName(path);
        return qt;
    }
    if (auto mem = dynamic_cast<TMemDataSet*>(set)) {
        mem->SetFileName(path);
        return mem;
    }
    throw Exception(QStringLiteral("Data set %1 cannot read %2").arg(set->Name(), ShownDatabase(database)));
}

} // namespace kiv::examples
