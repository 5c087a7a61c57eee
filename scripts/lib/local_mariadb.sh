# Sourced by scripts/run: a MariaDB server of the user's own on 127.0.0.1:3306, for trying Velmora
# out on a machine that has none. Its data lives in the user's data folder and is kept between
# runs; the server keeps running after Velmora exits, and the next run finds it listening.
#
# It holds one account Velmora's default profile can use without typing anything: root with an
# empty password, from 127.0.0.1 only. That is only tolerable because the server listens on the
# loopback alone and reads and writes files only under its own folder (secure_file_priv): a
# local user who logs in as root there can harm its data and nothing else.
#
# tests/support/mariadb_fixture starts a different, throwaway server for the tests (a random
# port, data removed afterwards); the server options below follow the same platform notes.

readonly velmora_db_host=127.0.0.1
readonly velmora_db_port=3306
readonly velmora_db_ready_timeout=30

velmora_db_dir() {
    echo "${XDG_DATA_HOME:-$HOME/.local/share}/velmora/mariadb"
}

# True when something accepts TCP connections on 127.0.0.1:3306 (MySQL, MariaDB, a tunnel, …).
velmora_db_listening() {
    (exec 3<>"/dev/tcp/$velmora_db_host/$velmora_db_port") 2>/dev/null
}

# The socket path must fit in sun_path (107 bytes); a deep home folder may not leave room for it.
velmora_db_socket() {
    local socket
    socket="$(velmora_db_dir)/mysqld.sock"
    if ((${#socket} > 100)); then
        socket="${XDG_RUNTIME_DIR:-/tmp}/velmora-mariadb-$(id -u).sock"
    fi
    echo "$socket"
}

# A process that has exited but not been reaped still answers kill -0; its state says otherwise.
velmora_db_alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n "$state" && "$state" != Z && "$state" != X ]]
}

# Prints how to stop the server this script started.
velmora_db_stop_hint() {
    echo "kill \$(cat '$(velmora_db_dir)/mysqld.pid')"
}

# Initialises the data folder once, starts the server on 127.0.0.1:3306 and makes sure the root
# account for 127.0.0.1 exists. Fails with the server's error log when it does not come up.
velmora_db_start() {
    local dir data tmp socket user log
    dir=$(velmora_db_dir)
    data="$dir/data"
    # Temporary tables live beside the data, never in /tmp: a MariaDB deletes every #sql… file in
    # its tmpdir when it starts, which would break the statements of other servers sharing it.
    tmp="$dir/tmp"
    socket=$(velmora_db_socket)
    user=$(id -un)
    log="$dir/error.log"
    mkdir -p "$dir/files" "$tmp"
    chmod 700 "$dir"

    if [[ ! -d "$data/mysql" ]]; then
        echo "Creating a MariaDB data folder in $data (once)" >&2
        rm -rf -- "$data"
        mkdir -p "$data"
        # Socket authentication for root and for whoever runs this: the account below is made
        # over the socket, and no password is ever stored for either.
        if ! mariadb-install-db --no-defaults --datadir="$data" --tmpdir="$tmp" --user="$user" \
                --auth-root-authentication-method=socket --skip-test-db --skip-name-resolve \
                >"$dir/install.log" 2>&1; then
            echo "mariadb-install-db failed; its output follows:" >&2
            cat "$dir/install.log" >&2
            rm -rf -- "$data"
            return 1
        fi
    fi

    echo "Starting MariaDB on $velmora_db_host:$velmora_db_port (data in $data)" >&2
    : >"$log"
    # --no-defaults must come first; --user is required when running as root. Started from a
    # subshell that ends at once, so init reaps it and Velmora (which replaces this script)
    # never holds a dead server as its child; setsid and the redirections detach it from the
    # terminal, so it outlives both.
    (
        setsid mariadbd --no-defaults \
            --datadir="$data" --tmpdir="$tmp" --socket="$socket" --pid-file="$dir/mysqld.pid" --log-error="$log" \
            --port="$velmora_db_port" --bind-address="$velmora_db_host" --user="$user" \
            --secure-file-priv="$dir/files" --local-infile=0 \
            --performance-schema=ON --skip-log-bin --skip-name-resolve --max-allowed-packet=64M \
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
            </dev/null >>"$dir/mariadbd.out" 2>&1 &
        echo $! >"$dir/launch.pid"
    )
    local pid
    pid=$(cat "$dir/launch.pid")

    local deadline=$((SECONDS + velmora_db_ready_timeout))
    until mariadb-admin --no-defaults --socket="$socket" -u"$user" ping >/dev/null 2>&1; do
        if ! velmora_db_alive "$pid" || ((SECONDS >= deadline)); then
            echo "MariaDB did not start; its error log ($log) ends with:" >&2
            tail -n 30 "$log" >&2
            kill "$pid" 2>/dev/null || true
            return 1
        fi
        sleep 0.1
    done

    # After mariadb-install-db root can only log in over the socket. Velmora speaks TCP, so the
    # default profile needs root@127.0.0.1; an account that already exists keeps its password.
    if ! mariadb --no-defaults --socket="$socket" -u"$user" --batch <<'SQL'
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED VIA mysql_native_password USING '';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
SQL
    then
        echo "Could not create the root account for 127.0.0.1; the server is running: $(velmora_db_stop_hint)" >&2
        return 1
    fi
    echo "MariaDB (pid $pid) listens on $velmora_db_host:$velmora_db_port; user root, no password." >&2
    echo "It keeps running after Velmora exits and is reused next time. To stop it: $(velmora_db_stop_hint)" >&2
}
