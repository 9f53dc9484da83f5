/*
 * Turns a database connection URL into a TConnectionURL (driver, host, port, user, database and a
 * driver option string), refuses URLs that hold a password, and masks secrets in URL text shown in
 * messages. ParseConnectionURL masks the text first, matches the scheme against the Schemes table,
 * checks the URL with QUrl in strict mode, splits its parts by driver, and hands the query to
 * DriverOptions, which checks each option against the driver's list. Every failure is an
 * EDatabaseError whose message quotes only the masked text. ConnectionURLFault turns that error
 * into a string.
 */
#include "platform/data/ConnectionURL.h"
#include "platform/data/DB.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace kiv {

namespace {

// One accepted scheme: its lowercase name, the Qt SQL driver it selects, and the environment
// variable the messages name for the password (empty where there is none).
struct TScheme {
    const char* Scheme;
    const char* Driver;
    const char* PasswordVariable;
};
// Two schemes can share a driver (postgresql and postgres, mysql and mariadb); SchemeOf returns
// the first row that matches.
const TScheme Schemes[] = {
    {"postgresql", "QPSQL", "PGPASSWORD"}, {"postgres", "QPSQL", "PGPASSWORD"}, {"mysql", "QMYSQL", "MYSQL_PWD"},
    {"mariadb", "QMYSQL", "MYSQL_PWD"},    {"sqlite", "QSQLITE", ""},          {"odbc", "QODBC", ""},
};

const QRegularExpression& SchemePattern()
{
    // The match is anchored at the start and needs "://", so leading blanks or a scheme with only
    // ':' do not match.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://"));
    return re;
}

const TScheme* SchemeOf(const QString& text)
{
    const auto m = SchemePattern().match(text);
    if (!m.hasMatch())
        return nullptr;
    const QString scheme = m.captured(1).toLower();
    for (const TScheme& s : Schemes)
        if (scheme == QLatin1String(s.Scheme))
            return &s;
    return nullptr;
}

// libpq's connection keywords, less those the URL itself holds (host, port,
// dbname, user) and the passwords.
const char* const PostgreSQLOptions[] = {
    "connect_timeout", "sslmode", "sslcert", "sslkey", "sslrootcert", "sslcrl", "sslcrldir", "sslsni",
    "sslcompression", "ssl_min_protocol_version", "ssl_max_protocol_version", "channel_binding", "gssencmode",
    "krbsrvname", "gsslib", "requirepeer", "target_session_attrs", "application_name", "fallback_application_name",
    "client_encoding", "options", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
    "tcp_user_timeout", "service", "passfile",
};
const char* const MySQLOptions[] = {
    "MYSQL_OPT_CONNECT_TIMEOUT", "MYSQL_OPT_READ_TIMEOUT", "MYSQL_OPT_WRITE_TIMEOUT", "MYSQL_OPT_RECONNECT",
    "SSL_KEY", "SSL_CERT", "SSL_CA", "SSL_CAPATH", "SSL_CIPHER", "UNIX_SOCKET", "CLIENT_COMPRESS",
    "CLIENT_FOUND_ROWS", "CLIENT_IGNORE_SPACE", "CLIENT_ODBC", "CLIENT_NO_SCHEMA", "CLIENT_INTERACTIVE",
};
const char* const SQLiteOptions[] = {
    "QSQLITE_BUSY_TIMEOUT", "QSQLITE_OPEN_READONLY", "QSQLITE_OPEN_URI", "QSQLITE_ENABLE_SHARED_CACHE",
    "QSQLITE_ENABLE_REGEXP",
};
const char* const ODBCOptions[] = {
    "SQL_ATTR_LOGIN_TIMEOUT", "SQL_ATTR_CONNECTION_TIMEOUT", "SQL_ATTR_ACCESS_MODE", "SQL_ATTR_CURRENT_CATALOG",
    "SQL_ATTR_METADATA_ID", "SQL_ATTR_PACKET_SIZE", "SQL_ATTR_TRACEFILE", "SQL_ATTR_TRACE",
    "SQL_ATTR_CONNECTION_POOLING", "SQL_ATTR_ODBC_VERSION",
};

// Copies the names in table order, the order the "it takes:" message lists them in.
template <size_t N>
QStringList Names(const char* const (&names)[N])
{
    QStringList list;
    for (const char* n : names)
        list << QString::fromLatin1(n);
    return list;
}

QString DriverWords(const QString& driver)
{
    if (driver == QLatin1String("QPSQL"))
        return QStringLiteral("PostgreSQL");
    if (driver == QLatin1String("QMYSQL"))
        return QStringLiteral("MySQL");
    if (driver == QLatin1String("QSQLITE"))
        return QStringLiteral("SQLite");
    // Any other driver name gives "ODBC"; the text is used only in messages.
    return QStringLiteral("ODBC");
}

// A value as libpq reads it: bare, or in quotes with \ before ' and \.
QString LibpqValue(const QString& value)
{
    // Bare means non-empty with no blank, quote or backslash; an empty value fails the match and
    // becomes ''. Example: "a b" gives 'a b', and O'Brien gives 'O\'Brien'.
    static const QRegularExpression bare(QStringLiteral("^[^\\s'\\\\]+$"));
    if (bare.match(value).hasMatch())
        return value;
    QString quoted = value;
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // before each quote would be doubled as well.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The query's options as the driver takes them.
QString DriverOptions(const QUrl& url, const TConnectionURL& c, const QString& masked)
{
    // the messages show the URL without its options: they name the one meant
    const QString shown = masked.left(masked.indexOf(QLatin1Char('?')));
    // Empty for an unknown driver, and then every option is refused as one the driver does not
    // take.
    const QStringList known = ConnectionURLOptions(c.DriverName);
    const bool postgres = c.DriverName == QLatin1String("QPSQL");
    QStringList out;
    QSet<QString> seen;
    // Values arrive fully decoded, so a %3B becomes ';' before the check below. The name is
    // trimmed and the value is not.
    for (const auto& [rawName, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        const QString name = rawName.trimmed();
        // Any name that holds "password" in any case, or is exactly "pwd", is refused before the
        // known-name check, so the message points to the environment instead of calling the option
        // unknown.
        if (name.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
            name.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("The connection URL %1 holds a password in its option %2: give it in "
                                                "the environment (%3) instead")
                                     .arg(shown, name,
                                          c.PasswordVariable.isEmpty() ? QStringLiteral("a variable PasswordVariable names")
                                                                       : c.PasswordVariable));
        QString canonical;
        // Matched without regard to case; the driver's own spelling (sslmode, SSL_CA) is what goes
        // out.
        for (const QString& k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                canonical = k;
        if (canonical.isEmpty())
            throw EDatabaseError(QStringLiteral("The connection URL %1 has the option \"%2\", which the %3 driver does "
                                                "not take (it takes: %4)")
                                     .arg(shown, name, DriverWords(c.DriverName), known.join(QStringLiteral(", "))));
        // Duplicates are found after the names are made canonical, so "SSLMODE" and "sslmode"
        // count as the same option.
        if (seen.contains(canonical))
            throw EDatabaseError(QStringLiteral("The connection URL %1 gives the option %2 twice").arg(shown, canonical));
        seen.insert(canonical);
        // the driver parts its options at ';'
        if (value.contains(QLatin1Char(';')))
            throw EDatabaseError(QStringLiteral("The connection URL %1: the value of option %2 may not hold a ';'")
                                     .arg(shown, canonical));
        if (postgres) {
            // Each PostgreSQL option is written as a key and a value, so a name without a value is
            // refused; the other drivers take a bare name as a flag.
            if (value.isEmpty())
                throw EDatabaseError(QStringLiteral("The connection URL %1: option %2 needs a value (%2=...)")
                                         .arg(shown, canonical));
            // Example: ?application_name=my%20app gives application_name='my app'.
            out << canonical + QLatin1Char('=') + LibpqValue(value);
        } else {
            out << (value.isEmpty() ? canonical : canonical + QLatin1Char('=') + value);
        }
    }
    // Joined in query order, e.g. "sslmode=require;connect_timeout=5"; empty when the URL has no
    // query.
    return out.join(QLatin1Char(';'));
}

// "scheme:" at the start, blanks before it aside.
const QRegularExpression& SchemePrefix()
{
    // Unlike SchemePattern, this needs only ':' and allows leading blanks, so " mysql:x" is
    // recognised.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.\\-]*):"));
    return re;
}

bool IsDatabaseScheme(const QString& scheme)
{
    for (const TScheme& s : Schemes)
        if (scheme.compare(QLatin1String(s.Scheme), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool IsConnectionURL(const QString& text)
{
    // Any scheme followed by "://" counts, known or not; without "//" only a scheme from the table
    // counts.
    if (SchemePattern().match(text).hasMatch())
        return true;
    const auto m = SchemePrefix().match(text);
    return m.hasMatch() && IsDatabaseScheme(m.captured(1));
}

QString MaskConnectionURL(const QString& given)
{
    // a password given as an option is no more shown than one before '@'
    static const QRegularExpression option(QStringLiteral("([?&][^=&#]*(?:password|pwd)[^=&#]*=)[^&#]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString text = given;
    // Example: "?user=a&Password=x" becomes "?user=a&Password=***"; group 1 keeps the name and
    // '=', and the value is replaced up to the next '&' or '#'.
    text.replace(option, QStringLiteral("\\1***"));
    // Where a secret may start: after a scheme's ':' and the slashes that
    // follow it, else after "//", else anywhere when an '@' follows a ':'.
    qsizetype start = -1;
    if (const auto m = SchemePrefix().match(text); m.hasMatch()) {
        start = m.capturedEnd();
        while (start < text.size() && text[start] == u'/')
            ++start;
    } else if (const qsizetype slashes = text.indexOf(QLatin1String("//")); slashes >= 0) {
        start = slashes + 2;
    } else if (const qsizetype colon = text.indexOf(u':'); colon >= 0 && text.indexOf(u'@', colon) > colon) {
        start = 0;
    } else {
        // No place where a secret could start, so the text comes back with only its options
        // masked.
        return text;
    }
    const qsizetype at = text.lastIndexOf(u'@');
    if (at >= start)
        return text.left(start) + QStringLiteral("***") + text.mid(at);
    // No '@': "user:password" without a host reads like "host:port"; what
    // is not a port may be a password, and so is all that follows it.
    qsizetype end = start;
    // The authority ends at the first '/', '?' or '#'.
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const QString authority = text.mid(start, end - start);
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon < 0)
        return text;
    // Up to five digits, or none, reads as a port, so "host:5432" and "host:" are left as they
    // are.
    static const QRegularExpression port(QStringLiteral("^\\d{0,5}$"));
    if (port.match(authority.mid(colon + 1)).hasMatch())
        return text;
    return text.left(start) + QStringLiteral("***");
}

QString ConnectionURLFault(const QString& text)
{
    // Parses only to see whether it throws and discards the result; an empty string means the URL
    // is accepted, and errors of other types pass through.
    try {
        ParseConnectionURL(text);
        return QString();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
}

QStringList ConnectionURLOptions(const QString& driverName)
{
    // Names are compared exactly, case included; any other name gives an empty list.
    if (driverName == QLatin1String("QPSQL"))
        return Names(PostgreSQLOptions);
    if (driverName == QLatin1String("QMYSQL"))
        return Names(MySQLOptions);
    if (driverName == QLatin1String("QSQLITE"))
        return Names(SQLiteOptions);
    if (driverName == QLatin1String("QODBC"))
        return Names(ODBCOptions);
    return {};
}

TConnectionURL ParseConnectionURL(const QString& text)
{
    // Masked first, so every message below, the blank check included, quotes the URL without its
    // secrets.
    const QString shown = MaskConnectionURL(text);
    // Leading or trailing blanks are refused, not trimmed.
    if (text != text.trimmed())
        throw EDatabaseError(QStringLiteral("The connection URL \"%1\" starts or ends with a blank").arg(shown));
    const TScheme* scheme = SchemeOf(text);
    // Strict mode makes QUrl refuse malformed text instead of correcting it, so invalid URLs reach
    // the error below.
    const QUrl url(text, QUrl::StrictMode);
    if (!scheme || !url.isValid())
        throw EDatabaseError(QStringLiteral("Not a connection URL: %1 (postgresql://user@host:port/database, "
                                            "mysql://..., sqlite:///file, odbc://DSN)")
                                 .arg(shown));
    TConnectionURL c;
    c.DriverName = QString::fromLatin1(scheme->Driver);
    c.PasswordVariable = QString::fromLatin1(scheme->PasswordVariable);
    // A non-empty password is refused; "user:@host", with an empty one, passes.
    if (!url.password().isEmpty())
        throw EDatabaseError(QStringLiteral("The connection URL %1 holds a password: give it in the environment (%2) "
                                            "instead")
                                 .arg(shown, c.PasswordVariable.isEmpty() ? QStringLiteral("a variable PasswordVariable names")
                                                                          : c.PasswordVariable));
    // "scheme:///..." connects without a host: what reads as a user or a
    // password there would go to the driver as part of a name
    if (url.authority().isEmpty() && text.indexOf(QLatin1String(":///")) >= 0) {
        const QString rest = url.path().section(u'?', 0, 0);
        if (rest.contains(u'@') || (c.DriverName != QLatin1String("QSQLITE") && rest.contains(u':')))
            throw EDatabaseError(QStringLiteral("The connection URL %1 has a user or password after \"///\", where no "
                                                "host stands: the user goes before the host "
                                                "(postgresql://user@host/database), the password in the environment (%2)")
                                     .arg(shown, c.PasswordVariable.isEmpty() ? QStringLiteral("a variable PasswordVariable names")
                                                                              : c.PasswordVariable));
    }
    // A '#' is refused even when nothing follows it.
    if (url.hasFragment())
        throw EDatabaseError(QStringLiteral("The connection URL %1 has a part after '#', which no driver takes (a '#' "
                                            "inside a name is written %23)")
                                 .arg(shown));
    if (c.DriverName == QLatin1String("QSQLITE")) {
        c.DatabaseName = url.path();
    } else if (c.DriverName == QLatin1String("QODBC")) {
        c.UserName = url.userName();
        c.DatabaseName = url.host() + url.path();
    } else {
        c.HostName = url.host();
        // 0 when the URL gives no port.
        c.Port = url.port(0);
        c.UserName = url.userName();
        c.DatabaseName = url.path().mid(1);
    }
    // The options are checked last, so an option is reported only after the rest of the URL has
    // passed.
    c.ConnectOptions = DriverOptions(url, c, shown);
    return c;
}

} // namespace kiv
