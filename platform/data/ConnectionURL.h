#pragma once
// Qt SQL connection URLs, read in one place for every program that takes
// one: "postgresql://user@host:port/db?sslmode=require&connect_timeout=5",
// "mysql://...", "sqlite:///path/file.db", "odbc://DSN".
//
// A URL never holds the password (the driver's environment variable does),
// and no message shows what a URL holds between "//" and its last '@'.
// Query options go to the driver (QSqlDatabase::setConnectOptions); an
// option the driver does not know is refused by name.
#include <QString>
#include <QStringList>

namespace kiv {

// What a connection URL names: the Qt SQL driver and what it connects with.
struct TConnectionURL {
    QString DriverName;        // "QPSQL", "QMYSQL", "QSQLITE", "QODBC"
    QString HostName;
    int Port = 0;              // 0: the driver's own
    QString DatabaseName;
    QString UserName;
    QString PasswordVariable;  // "PGPASSWORD", "MYSQL_PWD", or empty
    QString ConnectOptions;    // "name=value;name=value", for setConnectOptions
};

// True for text that has the form of a URL ("scheme://..."), whether its
// scheme is one of a database or not, and for text that starts, blanks
// aside, with a database's scheme and ':' ("postgresql:/..."): such text is
// never a file name.
bool IsConnectionURL(const QString& text);

// Reads a URL; EDatabaseError when it is none, names no known database,
// holds a password or an option its driver does not take, has blanks
// around it, or a user or password after "///". The messages show the URL
// masked.
TConnectionURL ParseConnectionURL(const QString& text);

// The text as any message may show it. A scheme's "scheme:", a "//", or an
// '@' after a ':' mark text that may hold a secret: what stands from there
// (the slashes kept) to the last '@' becomes "***", and without an '@' a
// "user:password" where a host and port would stand hides all from there:
// "postgresql://***@host/db", "postgresql:/***@host/db", "postgresql://***".
// The value of an option named like a password becomes "***" too. Other
// text stays.
QString MaskConnectionURL(const QString& text);

// Why a URL cannot be used (ParseConnectionURL's message), or an empty
// text when it can. Programs refuse such an argument as a bad one.
QString ConnectionURLFault(const QString& text);

// The query options a driver takes, in the order docs/qtsql.md lists them.
QStringList ConnectionURLOptions(const QString& driverName);

} // namespace kiv
