#pragma once
// The benchmark's orders on a PostgreSQL server.
#include <QString>

namespace kiv::bench {

// Copies the sample tables of the SQLite database Sample into the database
// "kivbench" of the server at Url (postgresql://user@host:port/db, the
// password from PGPASSWORD), made when missing; returns the URL of that
// database. Raises kiv::Exception on failure.
QString LoadIntoPostgreSQL(const QString& sample, const QString& url);

} // namespace kiv::bench
