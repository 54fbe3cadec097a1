# Sourced by scripts/test.sh: starts a private CUPS daemon with three file-backed queues for
# the real-printer tests, and stops it (and removes its folder) when the calling shell exits.
# Exports KX_TEST_CUPS_SERVER (the socket), KX_TEST_CUPS_OUT (the folder of the device files)
# and KX_TEST_CUPS_SUFFIX (appended to the queue names kxtest, kxminus, kxgone).
# Leaves them unset when no daemon can be had; the tests then skip (or fail in CI).

kx_cups_ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
kx_cups_dir=""
kx_cups_pid=""
kx_cups_system_queues=()

kx_cups_stop() {
    local q
    for q in "${kx_cups_system_queues[@]}"; do
        CUPS_SERVER=/run/cups/cups.sock lpadmin -x "$q" 2>/dev/null || true
    done
    if [[ -n $kx_cups_pid ]]; then
        kill "$kx_cups_pid" 2>/dev/null || true
        wait "$kx_cups_pid" 2>/dev/null || true
    fi
    [[ -n $kx_cups_dir && -d $kx_cups_dir ]] && rm -rf "$kx_cups_dir"
    return 0
}

kx_cups_wait_socket() { # socket, seconds*10
    local i
    for ((i = 0; i < $2; i++)); do
        [[ -S $1 ]] && CUPS_SERVER=$1 lpstat -r >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Adds the three queues on the server $1, with device files in $2 and names ending in $3.
kx_cups_add_queues() {
    local server=$1 out=$2 suffix=$3 q
    mkdir -p "$out" && chmod 777 "$out" || return 1
    sed 's/^\*LandscapeOrientation: Plus90/*LandscapeOrientation: Minus90/' "$kx_cups_ppd" >"$out/../minus90.ppd" || return 1
    for q in kxtest kxminus kxgone; do
        : >"$out/$q$suffix.pdf" && chmod 666 "$out/$q$suffix.pdf" || return 1
    done
    CUPS_SERVER=$server lpadmin -p "kxtest$suffix" -E -v "file://$out/kxtest$suffix.pdf" -P "$kx_cups_ppd" &&
        CUPS_SERVER=$server lpadmin -p "kxminus$suffix" -E -v "file://$out/kxminus$suffix.pdf" -P "$out/../minus90.ppd" &&
        CUPS_SERVER=$server lpadmin -p "kxgone$suffix" -E -v "file://$out/kxgone$suffix.pdf" -P "$kx_cups_ppd"
}

kx_cups_start_private() {
    local d
    d=$(mktemp -d /tmp/kxcups.XXXXXX) || return 1
    kx_cups_dir=$d
    chmod 755 "$d"
    mkdir -p "$d/spool" "$d/cache" "$d/state" "$d/tmp" "$d/log"
    chmod 1777 "$d/tmp"
    {
        echo "ServerRoot $d"
        echo "RequestRoot $d/spool"
        echo "CacheDir $d/cache"
        echo "StateDir $d/state"
        echo "TempDir $d/tmp"
        echo "AccessLog $d/log/access_log"
        echo "ErrorLog $d/log/error_log"
        echo "PageLog $d/log/page_log"
        echo "ServerBin /usr/lib/cups"
        echo "DataDir /usr/share/cups"
        echo "Printcap $d/printcap"
        echo "FileDevice Yes"
        if [[ $(id -u) -eq 0 ]]; then
            echo "SystemGroup root"
        else
            echo "User $(id -un)"
            echo "Group $(id -gn)"
            echo "SystemGroup $(id -gn)"
        fi
    } >"$d/cups-files.conf"
    cat >"$d/cupsd.conf" <<EOF
Listen $d/cups.sock
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow from @LOCAL
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    /usr/sbin/cupsd -f -c "$d/cupsd.conf" -s "$d/cups-files.conf" &
    kx_cups_pid=$!
    echo "Private cupsd (pid $kx_cups_pid) in $d"
    kx_cups_wait_socket "$d/cups.sock" 50 || return 1
    kx_cups_add_queues "$d/cups.sock" "$d/out" "" || return 1
    export KX_TEST_CUPS_SERVER=$d/cups.sock KX_TEST_CUPS_OUT=$d/out KX_TEST_CUPS_SUFFIX=""
}

# As root, when the private daemon fails: the system daemon, with queues of unique names.
kx_cups_start_system() {
    [[ $(id -u) -eq 0 && -x /usr/sbin/cupsd ]] || return 1
    grep -qs '^FileDevice Yes' /etc/cups/cups-files.conf || echo 'FileDevice Yes' >>/etc/cups/cups-files.conf
    if ! kx_cups_wait_socket /run/cups/cups.sock 1; then
        mkdir -p /run/cups
        /usr/sbin/cupsd || return 1
        kx_cups_wait_socket /run/cups/cups.sock 50 || return 1
    fi
    local d suffix
    d=$(mktemp -d /tmp/kxcups.XXXXXX) || return 1
    kx_cups_dir=$d
    chmod 755 "$d"
    suffix=_$$
    kx_cups_system_queues=("kxtest$suffix" "kxminus$suffix" "kxgone$suffix")
    echo "Private cupsd failed; using the system cupsd with queues ending in $suffix"
    kx_cups_add_queues /run/cups/cups.sock "$d/out" "$suffix" || return 1
    export KX_TEST_CUPS_SERVER=/run/cups/cups.sock KX_TEST_CUPS_OUT=$d/out KX_TEST_CUPS_SUFFIX=$suffix
}

trap kx_cups_stop EXIT
# Tells the tests that a daemon was tried for, so that as root a missing one is a failure.
export KX_TEST_CUPS_ATTEMPTED=1
if [[ ! -x /usr/sbin/cupsd ]]; then
    echo "No cupsd installed: the real-printer tests will skip."
elif ! kx_cups_start_private; then
    kx_cups_stop
    kx_cups_dir="" kx_cups_pid=""
    if ! kx_cups_start_system; then
        kx_cups_stop
        kx_cups_dir="" kx_cups_system_queues=()
        echo "No CUPS daemon could be started: the real-printer tests will skip."
    fi
fi
