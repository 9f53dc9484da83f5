#!/usr/bin/env bash
# Starts a throwaway PostgreSQL server for the tests and loads the sample
# orders into it; prints the export lines that tell the tests where it is:
#
#   eval "$(scripts/pg-start.sh [BUILD])"
#
# The cluster lives in $KIV_PG_DIR (default /tmp/kiv-pg-UID), listens on a
# private socket folder and on 127.0.0.1 only, and is made again when its
# folder is gone. Run as root, the server runs as the user postgres. The
# sample orders (as examples/common/SampleDb makes them, KIV_PG_ORDERS of
# them) come from BUILD's salesreport; without it the database stays empty.
# Installs Debian's postgresql when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd || echo "${1:-$root/build}")
dir=${KIV_PG_DIR:-/tmp/kiv-pg-$(id -u)}
orders=${KIV_PG_ORDERS:-600}
say() { echo "pg-start: $*" >&2; }

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  say "installing postgresql"
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q postgresql >&2 || { apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q postgresql >&2; }
  else
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q postgresql >&2
  fi
  bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
fi

# the server's user: postgres when run as root
as=()
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || useradd --system --no-create-home postgres
  as=(runuser -u postgres --)
fi

user=kiv
password=kiv-test
db=kivsales
mkdir -p "$dir"
chmod 755 "$dir"
[ ${#as[@]} -eq 0 ] || chown postgres "$dir"
if [ ! -f "$dir/data/PG_VERSION" ]; then
  rm -rf "$dir/data" "$dir/sock"
  printf '%s\n' "$password" > "$dir/pw"
  [ ${#as[@]} -eq 0 ] || chown postgres "$dir/pw"
  "${as[@]}" "$bindir/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pw" --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/pw"
fi
mkdir -p "$dir/sock"
[ ${#as[@]} -eq 0 ] || chown postgres "$dir/sock"

port_of() { sed -n 's/^port = \([0-9]*\).*/\1/p' "$dir/data/kiv.conf" 2>/dev/null; }
if ! "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
  # a free loopback port
  port=${KIV_PG_PORT:-}
  if [ -z "$port" ]; then
    for p in $(seq 55432 55532); do
      if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then port=$p; break; fi
    done
  fi
  printf "port = %s\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '%s'\nfsync = off\n" \
    "$port" "$dir/sock" > "$dir/data/kiv.conf"
  grep -q "^include_if_exists = 'kiv.conf'" "$dir/data/postgresql.conf" \
    || echo "include_if_exists = 'kiv.conf'" >> "$dir/data/postgresql.conf"
  "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >&2 \
    || { cat "$dir/server.log" >&2; exit 1; }
fi
port=$(port_of)
psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/sock" -p "$port" -U "$user")

# the sample orders, from a SQLite sample database made by salesreport, in
# the same columns (dates as ISO text, as there)
loaded=$("${psql[@]}" -d postgres -tA -c "SELECT count(*) FROM pg_database WHERE datname = '$db'")
if [ "$loaded" = 1 ]; then
  loaded=$("${psql[@]}" -d "$db" -tA -c "SELECT count(*) FROM information_schema.tables WHERE table_name = 'orders'")
fi
if [ "$loaded" != 1 ]; then
  sales=$build/examples/salesreport
  if [ -x "$sales" ] && command -v sqlite3 >/dev/null; then
    tmp=$(mktemp -d)
    QT_QPA_PLATFORM=offscreen "$sales" --make-database "$orders" --database "$tmp/sample.db" --out "$tmp/sample.kiv" >/dev/null
    "${psql[@]}" -d postgres -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db"
    for t in regions customers orders; do
      sqlite3 -csv "$tmp/sample.db" "SELECT * FROM $t ORDER BY id" > "$tmp/$t.csv"
    done
    "${psql[@]}" -d "$db" >&2 <<SQL
CREATE TABLE regions(id integer PRIMARY KEY, name text NOT NULL);
CREATE TABLE customers(id integer PRIMARY KEY, name text NOT NULL, region_id integer NOT NULL REFERENCES regions(id),
  city text NOT NULL, notes text NOT NULL);
CREATE TABLE orders(id bigint PRIMARY KEY, customer_id integer NOT NULL REFERENCES customers(id),
  order_date text NOT NULL, product text NOT NULL, quantity integer NOT NULL, amount numeric(12,2) NOT NULL);
\copy regions FROM '$tmp/regions.csv' WITH (FORMAT csv)
\copy customers FROM '$tmp/customers.csv' WITH (FORMAT csv)
\copy orders FROM '$tmp/orders.csv' WITH (FORMAT csv)
CREATE INDEX orders_customer ON orders(customer_id);
SQL
    rm -rf "$tmp"
    say "loaded $orders sample orders into $db"
  else
    "${psql[@]}" -d postgres -tA -c "SELECT 1 FROM pg_database WHERE datname = '$db'" | grep -q 1 \
      || "${psql[@]}" -d postgres -c "CREATE DATABASE $db"
    say "no salesreport in $build: the database $db holds no sample orders"
  fi
fi
say "PostgreSQL on 127.0.0.1:$port (socket folder $dir/sock), database $db"
cat <<ENV
export KIV_PG_URL=postgresql://$user@127.0.0.1:$port/$db
export PGPASSWORD=$password
ENV
