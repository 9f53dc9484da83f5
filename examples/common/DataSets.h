#pragma once
// The database a program gives a form's data set on its command line.
#include "platform/data/DB.h"

namespace kiv::examples {

// Points Set at Database: a SQLite file (SQLite data sets), a Qt SQL
// connection URL such as postgresql://user@host:port/db (the password from
// the environment, PGPASSWORD and the like), or a CSV file (in-memory data
// sets). A SQLite data set given a URL gives way to a Qt SQL data set of the
// same name, query and fields, which the form's data sources then follow.
// Returns the data set in use; kiv::Exception when Set cannot take Database.
TDataSet* SetDataSetDatabase(TDataSet* set, const QString& database);

// True for a Qt SQL connection URL rather than a file name.
bool IsDatabaseURL(const QString& database);

// Refuses, as a bad argument (EKivUsage), a connection URL that cannot be
// used; a file name passes.
void CheckDatabaseArgument(const QString& database);

// Refuses a database file that is missing or a folder; the message shows
// the name masked as a URL would be (a mistyped URL may hold a password).
void CheckDatabaseFile(const QString& file);

// Database as any message may show it.
QString ShownDatabase(const QString& database);

} // namespace kiv::examples
