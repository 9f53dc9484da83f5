/*
 * Keeps, for one report run, an entry per data source the report activates. OpenSource opens a
 * closed data set and records whether the entry opened it, and CloseSource undoes only that. The
 * manager adds an entry on the first ActivateDataSource of a data source and answers later calls
 * from the data set's current state. A watcher component holding free notifications drops an entry
 * when its data source is freed. EndRun empties the list before closing anything, so data links
 * told of a close see an empty list.
 */
#include "report/KivDS.h"
#include "platform/data/DB.h"
#include "platform/vcl/Forms.h"

#include <algorithm>

namespace kiv {

// ---- TKivDataSource

TKivDataSource::TKivDataSource(TDataSource* dataSource) : DataSource(dataSource) {}

// After Forget the data source is null, and after EndRun(false) CloseDataSource is already false,
// so in both cases the destructor closes nothing.
TKivDataSource::~TKivDataSource()
{
    try {
        CloseSource();
    } catch (...) {
    }
}

bool TKivDataSource::OpenSource()
{
    if (!DataSource || !DataSource->DataSet())
        return false;
    TDataSet* ds = DataSource->DataSet();
    // A set the application already had open reports true but leaves CloseDataSource false, so the
    // run's end leaves it open.
    if (ds->Active())
        return true;
    // The exception is kept and passed on after the catch, so the handler gets the original object
    // whatever its type.
    std::exception_ptr error;
    try {
        ds->Open();
        // Open can return without raising and still leave the set inactive; that counts as a
        // failure, with no error text.
        CloseDataSource = ds->Active();
        UnableToActivate = !CloseDataSource;
        ErrorText.clear();
        return CloseDataSource;
    } catch (const Exception& e) {
        ErrorText = e.Message();
        error = std::current_exception();
    } catch (const std::exception& e) {
        ErrorText = QString::fromUtf8(e.what());
        error = std::current_exception();
    } catch (...) {
        ErrorText = QStringLiteral("Unknown error");
        error = std::current_exception();
    }
    // The run goes on with the data set closed; the user learns why its
    // fields stay blank.
    UnableToActivate = true;
    CloseDataSource = false;
    Application().HandleException(error, ds);
    return false;
}

void TKivDataSource::CloseSource()
{
    UnableToActivate = false;
    // The flag is cleared before Close, so a second call, or one made while Close notifies links,
    // closes nothing.
    if (!CloseDataSource)
        return;
    CloseDataSource = false;
    if (DataSource && DataSource->DataSet() && DataSource->DataSet()->Active())
        DataSource->DataSet()->Close();
}

// ---- TKivDataSourceManager

class TKivDataSourceManager::TWatcher : public TComponent {
public:
    explicit TWatcher(TKivDataSourceManager* manager) : TComponent(nullptr), FManager(manager) {}
    TKivDataSourceManager* FManager;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // FManager is null once the manager is being destroyed, so removals reported during that
        // teardown are ignored.
        if (operation == TOperation::opRemove && FManager)
            if (auto ds = dynamic_cast<TDataSource*>(component))
                FManager->Forget(ds);
    }
};

TKivDataSourceManager::TKivDataSourceManager() : FWatcher(std::make_unique<TWatcher>(this)) {}

TKivDataSourceManager::~TKivDataSourceManager()
{
    try {
        CloseDataSources();
    } catch (...) {
    }
    // The watcher is a component: its teardown drops its free-notification links.
    TWatcher* w = FWatcher.release();
    w->FManager = nullptr;
    try {
        w->Free();
    } catch (...) {
    }
}

TKivDataSource* TKivDataSourceManager::Find(TDataSource* dataSource) const
{
    for (const auto& e : DSList)
        if (e->DataSource == dataSource)
            return e.get();
    return nullptr;
}

bool TKivDataSourceManager::ActivateDataSource(TDataSource* dataSource)
{
    if (!dataSource)
        return false;
    // A data source already in the list is not opened again: the result is the set's state now, so
    // a set that failed or was closed meanwhile gives false.
    if (Find(dataSource)) {
        TDataSet* ds = dataSource->DataSet();
        return ds && ds->Active();
    }
    DSList.push_back(std::make_unique<TKivDataSource>(dataSource));
    // The free notification is set before opening, so a data source freed during Open still loses
    // its entry.
    FWatcher->FreeNotification(dataSource);
    // Opening tells data links, which may activate again: the entry is found.
    TKivDataSource* entry = DSList.back().get();
    return entry->OpenSource();
}

void TKivDataSourceManager::CloseDataSources() { EndRun(true); }

void TKivDataSourceManager::EndRun(bool closeOpened)
{
    // Entries leave the list before anything is closed: closing tells data
    // links, which must not find a half-freed list.
    std::vector<std::unique_ptr<TKivDataSource>> entries;
    entries.swap(DSList);
    for (auto& e : entries) {
        if (e->DataSource)
            FWatcher->RemoveFreeNotification(e->DataSource);
        if (closeOpened) {
            try {
                e->CloseSource();
            } catch (...) {
                Application().HandleException(std::current_exception());
            }
        } else {
            // Clearing the flag makes the destructor run by reset leave the data set open.
            e->CloseDataSource = false;
        }
        e.reset();
    }
}

void TKivDataSourceManager::Forget(TDataSource* dataSource)
{
    auto it = std::find_if(DSList.begin(), DSList.end(),
                           [dataSource](const auto& e) { return e->DataSource == dataSource; });
    if (it == DSList.end())
        return;
    (*it)->DataSource = nullptr;
    DSList.erase(it);
}

} // namespace kiv
