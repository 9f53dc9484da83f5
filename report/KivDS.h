#pragma once
// The data-source manager of a report page: during one run it opens every
// data set the report reads at most once, remembers which of them it opened
// itself and at the end closes exactly those, so that data sets the
// application had open stay open.
#include <QString>
#include <memory>
#include <vector>

namespace kiv {

class TDataSource;
class TComponent;

// One data source activated during a run.
class TKivDataSource {
public:
    // An entry for the data source, not yet opened; it does not own it.
    explicit TKivDataSource(TDataSource* dataSource);
    // Closes what this entry opened; never raises.
    ~TKivDataSource();
    TKivDataSource(const TKivDataSource&) = delete;
    TKivDataSource& operator=(const TKivDataSource&) = delete;

    // Opens the data set unless it is open; true when it is open afterwards.
    // A data set that fails to open keeps its error in ErrorText and the
    // error goes to the application's exception handler; the result is false.
    bool OpenSource();
    // Closes the data set when this entry opened it.
    void CloseSource();

    TDataSource* DataSource = nullptr;  // not owned
    bool CloseDataSource = false;       // this entry opened the data set
    bool UnableToActivate = false;      // opening failed
    QString ErrorText;                  // why it failed
};

// Opens a page's data sets for a run and closes those it opened.
class TKivDataSourceManager {
public:
    TKivDataSourceManager();
    // Closes the data sets it opened; never raises.
    ~TKivDataSourceManager();
    TKivDataSourceManager(const TKivDataSourceManager&) = delete;
    TKivDataSourceManager& operator=(const TKivDataSourceManager&) = delete;

    // True when the data source's data set is open. The first activation in
    // a run opens it; later ones only report its state (a data set that
    // failed to open, or that the application closed meanwhile, is not
    // opened again during the run).
    bool ActivateDataSource(TDataSource* dataSource);
    // Closes the data sets it opened and forgets every entry.
    void CloseDataSources();
    // The end of a run: forgets every entry, closing the data sets it opened
    // only when CloseOpened is set. The next run starts afresh.
    void EndRun(bool closeOpened);
    // The entry of a data source activated in this run, or null.
    TKivDataSource* Find(TDataSource* dataSource) const;

    // The entries of the run, one per data source activated.
    std::vector<std::unique_ptr<TKivDataSource>> DSList;

private:
    void Forget(TDataSource* dataSource);
    class TWatcher;
    // Told when a data source of an entry is freed, so no entry outlives it.
    std::unique_ptr<TWatcher> FWatcher;
};

} // namespace kiv
