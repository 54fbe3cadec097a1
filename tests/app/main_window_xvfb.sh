#!/usr/bin/env bash
# The program as a clerk meets it, on a private X server under a window manager and driven by keys
# (and the mouse where a clerk reaches for it): try 我的模板 while it is empty, import a template,
# open it, look at the designer, type a bill, pick its date with the mouse on the date's button,
# print it on a CUPS queue, zoom out, give the template an alias and open it from 我的模板 by
# mouse and keys, follow 官方网站 to an opener that fails, quit, start again on the same bill.
# Saves OUTDIR/NN-step.png after each step, checks the captions a window manager shows, then the
# printed PDF, the print record, the library files and config.ini.
#
#   bash tests/app/main_window_xvfb.sh OUTDIR
#
# Starts the program with `bash scripts/run.sh --root ROOT` (which builds it and registers the
# grid module). KX_APP=path/prjQuillet (with KX_REGSVR=path/kxregsvr) runs that build instead,
# as ctest does with the test build.
set -euo pipefail

out=${1:?usage: main_window_xvfb.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/[0-9][0-9]-*.png "$out/failure.png"

work=$(mktemp -d /tmp/kxe2e.XXXXXX)
R=$work/root
mkdir -p "$R"
export KXCOM_REGISTRY=$work/kxcom-registry
pids=()
xvfb_pid=""

fail() {
    echo "FAIL: $*" >&2
    [[ -n ${display:-} ]] && import -window root -display "$display" "$out/failure.png" 2>/dev/null || true
    exit 1
}

cleanup() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if declare -F kx_cups_stop >/dev/null && [[ -n ${own_cups:-} ]]; then
        kx_cups_stop
    fi
    rm -rf "$work"
}

# ---- The CUPS daemon and its queue
if [[ -z ${KX_TEST_CUPS_SERVER:-} ]]; then
    # shellcheck source=../../scripts/cups-test-daemon.sh
    source "$repo/scripts/cups-test-daemon.sh"
    own_cups=1
fi
trap cleanup EXIT
[[ -n ${KX_TEST_CUPS_SERVER:-} ]] || fail "no CUPS daemon to print on"
queue=kxtest${KX_TEST_CUPS_SUFFIX:-}
queue_pdf=$KX_TEST_CUPS_OUT/$queue.pdf
export CUPS_SERVER=$KX_TEST_CUPS_SERVER
# The queue is shared with the printer tests that ctest runs beside this script.
exec 9>"$KX_TEST_CUPS_OUT/../kxtest.lock"
flock 9
: >"$queue_pdf"

# ---- The X server
Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(head -n1 "$work/display")
export DISPLAY=$display
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# ---- The window manager: it maps, stacks and focuses the windows as on a clerk's desktop.
command -v openbox >/dev/null || fail "no window manager (openbox; scripts/install-deps.sh installs it)"
XDG_CONFIG_HOME=$work/wm XDG_CACHE_HOME=$work/wm openbox --sm-disable >"$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start: $(cat "$work/wm.log")"

# ---- An opener of links that finds no program, as on a machine without a browser or mail program
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "xdg-open: no method available for opening $1" >&2\nexit 3\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# ---- The template to import
python3 "$repo/tests/fixtures/make_print_fixtures.py" "$work/fixtures" >/dev/null
slip=$work/fixtures/print-dated.tpl

title='墨岚羽笺大师Ver1.1'
title_re='^墨岚羽笺大师Ver1\.1'

start_program() {
    if [[ -n ${KX_APP:-} ]]; then
        "${KX_REGSVR:?KX_REGSVR names the kxregsvr of KX_APP}" "$(dirname "$KX_APP")/libKXGrid.so" >/dev/null
        PATH=$work/bin:$PATH "$KX_APP" --root "$R" >>"$work/program.log" 2>&1 &
    else
        PATH=$work/bin:$PATH bash "$repo/scripts/run.sh" --root "$R" >>"$work/program.log" 2>&1 &
    fi
    pids+=($!)
    app_pid=$!
}

# The id of the window whose name matches, waiting for it (run.sh may build first).
find_window() { # regex, seconds
    local id
    id=$(timeout "${2:-20}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1) ||
        fail "no window named like '$1' ($(tail -n5 "$work/program.log" 2>/dev/null))"
    echo "$id"
}

# The caption a window manager shows.
wm_name() {
    xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p'
}

focus() {
    xdotool windowfocus --sync "$1"
    sleep 0.3
}

keys() {
    xdotool key --delay 120 "$@"
    sleep 0.5
}

# Chinese text arrives as an input method would give it, whole: pasted from the clipboard.
# (xdotool types a character the keymap lacks by remapping a spare key around the press, and a
# busy program that reads the press after the map went back loses the character.)
type_text() {
    if LC_ALL=C grep -q '[^ -~]' <<<"$1"; then
        printf '%s' "$1" | xclip -selection clipboard -i
        keys ctrl+v
    else
        xdotool type --delay 80 "$1"
    fi
    sleep 0.3
}

shot() {
    sleep 0.5
    import -window root -display "$display" "$out/$1.png"
}

expect_name() { # window, exact name
    local name
    for _ in $(seq 50); do
        name=$(wm_name "$1")
        [[ $name == "$2" ]] && return 0
        sleep 0.1
    done
    fail "window name is '$name', not '$2'"
}

window_gone() { # regex
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window named like '$1' stayed open"
}

# The screen position of the bill's page (its cream colour) as "X Y".
page_origin() {
    import -window root -display "$display" "$work/where.png"
    convert "$work/where.png" -fill black +opaque '#FFF8E8' -trim info: | awk '{split($4, a, "+"); print a[2], a[3]}'
}

# Pixels that differ between two pictures.
differ() {
    compare -metric AE "$1" "$2" null: 2>&1 || true
}

# The program's open menus: its mapped popup windows (the ones the window manager does not manage),
# one "X Y WIDTH HEIGHT" line each.
open_menus() {
    local id
    for id in $(xdotool search --onlyvisible --class '^prjQuillet$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        # shellcheck disable=SC2153
        echo "$X $Y $WIDTH $HEIGHT"
    done
}

expect_menus() { # count, what
    local n
    for _ in $(seq 30); do
        n=$(open_menus | wc -l)
        [[ $n == "$1" ]] && return 0
        sleep 0.1
    done
    fail "$2: $n menus open, not $1"
}

# 模板 by the mouse on the menu bar, then the pointer on its last entry, 我的模板(&M).
template_menu() {
    focus "$main"
    xdotool mousemove --window "$main" 86 10 click 1
    expect_menus 1 "模板 did not open"
    read -r mx my mw mh < <(open_menus)
    my_temp_x=$((mx + 40))
    my_temp_y=$((my + mh - 12))
}

gone() { # pid, seconds
    for _ in $(seq $((${2:-10} * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "the program did not exit"
}

# 1. Start: the tree, the status bar and the caption.
start_program
main=$(find_window "$title_re\$" 1500)
focus "$main"
expect_name "$main" "$title"
shot 01-start

# 1b. 我的模板 with no alias yet: a click on the menu entry and on the toolbar's button open nothing.
template_menu
xdotool mousemove "$my_temp_x" "$my_temp_y" click 1
sleep 0.5
shot 01-my-templates-empty
expect_menus 1 "the empty 我的模板 opened"
keys Escape Escape
expect_menus 0 "Esc left a menu open"
xdotool mousemove --window "$main" 405 40 click 1
sleep 0.5
expect_menus 0 "the empty toolbar 我的模板 opened"
keys Escape
xdotool mousemove --window "$main" 700 500

# 2. The manager: import print-dated.tpl as 转账支票.
keys ctrl+o
manager=$(find_window '^管理模板$')
focus "$manager"
keys Menu m
import_dlg=$(find_window '^导入模板$')
focus "$import_dlg"
type_text '转账支票'
keys alt+b
sleep 1
type_text "$slip"
keys Return
focus "$import_dlg"
keys alt+o
info=$(find_window '^提示$')
expect_name "$info" '提示'
shot 02-imported
focus "$info"
keys Return

# 3. Down to the template, Enter: the manager closes and the bill is open. The designer shows its
#    own caption; Esc leaves it unchanged.
focus "$manager"
keys Down Return
expect_name "$main" "$title - [转账支票]"
focus "$main"
shot 03-opened
keys alt+t e
designer=$(find_window '^模板设计')
expect_name "$designer" '模板设计'
focus "$designer"
keys Escape
window_gone '^模板设计'
focus "$main"

# 4. Type the bill.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH - 40)) $((HEIGHT - 60)) click 1
sleep 0.3
keys Tab
type_text 'ABC123'
keys Tab
type_text '中文票据'
keys Tab
type_text '2026-12-12'
shot 04-typed

# 5. The date D (300,60 280x30 on the page) by the mouse on its "…" button, twice; each time → moves
#    the calendar a day on and a click on 确定 takes it. Then F2 in D's box, → and Enter on the
#    calendar. The picker starts on the date D holds, so D ends three days on only when every pick
#    landed; E (300,110), filled by the formula E=D, shows each date at once.
read -r px py < <(page_origin)
[[ -n ${py:-} ]] || fail "the bill's page is not on the screen"
e_box() { convert "$work/where.png" -crop "150x30+$((px + 300))+$((py + 110))" +repage "$1"; }
e_box "$work/e0.png"
xdotool mousemove $((px + 400)) $((py + 75)) click 1
sleep 0.5
for n in 1 2; do
    xdotool mousemove $((px + 572)) $((py + 75)) click 1
    picker=$(find_window '^选择日期$')
    expect_name "$picker" '选择日期'
    focus "$picker"
    keys Right
    xdotool mousemove --window "$picker" 167 227 click 1 # 确定(&O)
    window_gone '^选择日期$'
    sleep 0.3
    page_origin >/dev/null
    e_box "$work/e$n.png"
    [[ $(differ "$work/e$((n - 1)).png" "$work/e$n.png") != 0 ]] || fail "pick $n by mouse did not reach E=D"
    shot "05-date-$n"
done
focus "$main"
keys F2
picker=$(find_window '^选择日期$')
focus "$picker"
keys Right Return
window_gone '^选择日期$'
focus "$main"
page_origin >/dev/null
e_box "$work/e3.png"
[[ $(differ "$work/e2.png" "$work/e3.png") != 0 ]] || fail "the pick by F2 and Enter did not reach E=D"
shot 05-date-3
picked=$(date -d '+3 day' +%F)

# 6. Print on the queue: printer, 居中, A4纸, 正向, then 打印.
keys ctrl+p
print_dlg=$(find_window '^打印$')
focus "$print_dlg"
type_text "$queue"
keys Tab Home Tab Home Tab space
shot 06-print-dialog
keys alt+p
for _ in $(seq 300); do
    pdfinfo "$queue_pdf" >/dev/null 2>&1 && break
    sleep 0.1
done
focus "$main"
shot 06-printed

# 6b. Zoomed out the bill keeps every frame (the screenshots are for the eye): 视图 → 显示比例.
keys alt+v v Down Return
shot 06-zoom-90
keys alt+v v Up Return
shot 06-zoom-50
keys alt+v v Return

# 7. An alias: 设置为我的模板 in the manager's menu, then Esc.
keys ctrl+o
manager=$(find_window '^管理模板$')
focus "$manager"
keys Down Menu s
alias_dlg=$(find_window '^请输入别名$')
focus "$alias_dlg"
keys ctrl+a
type_text '日常'
keys Return
focus "$manager"
shot 07-alias
keys Escape
focus "$main"

# 7b. 我的模板 now opens, however it was tried while empty: by the pointer resting on it, by a click
#     and by the keys (the last entry, →); Enter on the alias opens the closed template again.
#     The toolbar's button shows it too.
keys alt+t c
expect_name "$main" "$title"
template_menu
xdotool mousemove "$my_temp_x" "$my_temp_y"
expect_menus 2 "我的模板 did not open under the pointer"
shot 07-my-templates-hover
keys Escape
expect_menus 1 "Esc closed more than 我的模板"
xdotool mousemove "$my_temp_x" "$my_temp_y" click 1
expect_menus 2 "我的模板 did not open on a click"
keys Escape Escape
expect_menus 0 "Esc left a menu open"
keys alt+t Up Right
expect_menus 2 "我的模板 did not open by the keys"
keys Return
expect_name "$main" "$title - [转账支票]"
xdotool mousemove --window "$main" 405 40 click 1
expect_menus 1 "the toolbar's 我的模板 did not open"
shot 07-my-templates-toolbar
keys Escape
expect_menus 0 "Esc left the toolbar's menu open"
xdotool mousemove --window "$main" 700 500 # off the button, whose tip would open a window too

# 7c. 帮助 → 官方网站 with an opener that finds no program: the clerk is told, with the reason.
focus "$main"
keys alt+h w
error_box=$(find_window '^出现错误$')
focus "$error_box"
shot 07-link-failed
xdotool mousemove --window "$error_box" 60 30 click 1 # into the message, to copy it
keys ctrl+a ctrl+c
told=$(xclip -selection clipboard -o | tr -d '\r')
[[ $told == "无法打开：https://www.example.com/"$'\n'"系统中没有可以打开它的程序" ]] || fail "the failed link told: $told"
keys Escape
window_gone '^出现错误$'
focus "$main"

# 8. Quit: No keeps it running, Yes ends it; the next start opens the bill again.
keys ctrl+q
question=$(find_window '^提示$')
expect_name "$question" '提示'
focus "$question"
keys n
kill -0 "$app_pid" 2>/dev/null || fail "the program ended on No"
focus "$main"
keys ctrl+q
question=$(find_window '^提示$')
focus "$question"
keys y
gone "$app_pid"
start_program
main=$(find_window "$title_re - " 120)
expect_name "$main" "$title - [转账支票]"
focus "$main"
shot 08-restarted
keys ctrl+q
question=$(find_window '^提示$')
focus "$question"
keys y
gone "$app_pid"

# ---- What the run left behind
id=$(python3 "$here/read_library.py" "$R/Data/Templates.dat" | awk '$2 == 2 {print $4}')
tree=$(python3 "$here/read_library.py" "$R/Data/Templates.dat")
[[ $tree == "0 0 0 - 模板列表"$'\n'"1 2 0 $id 转账支票" ]] || fail "Templates.dat holds: $tree"
[[ $id =~ ^__[0-9A-F]{32}__$ ]] || fail "bad template id '$id'"

words=$(pdftotext -f 1 -l 1 "$queue_pdf" -)
for w in ABC123 中文票据 2026-12-12 "$picked"; do
    grep -qF "$w" <<<"$words" || fail "the print lacks $w: $words"
done
pdfinfo "$queue_pdf" | grep -q '^Pages: *1$' || fail "the print is not one page"
pdfinfo "$queue_pdf" | grep -Eq '^Page size: *595(\.[0-9]+)? x 842(\.[0-9]+)? pts \(A4\)' ||
    fail "the print is not A4: $(pdfinfo "$queue_pdf" | grep 'Page size')"

rows=$(sqlite3 "$R/Data/Data.db" "SELECT count(*), max(\"__fld2__\") FROM \"$id\"")
[[ $rows == "1|N" ]] || fail "print records: $rows"
# The canvas's input order decides which box took which text: the row holds the three, in any box.
row=$(sqlite3 "$R/Data/Data.db" "SELECT \"A\", \"B\", \"C\" FROM \"$id\"")
[[ $(tr '|' '\n' <<<"$row" | sort | tr '\n' ' ') == "$(printf '%s\n' 2026-12-12 ABC123 中文票据 | sort | tr '\n' ' ')" ]] ||
    fail "the record holds $row"
dates=$(sqlite3 "$R/Data/Data.db" "SELECT date(\"D\"), \"E\" FROM \"$id\"")
[[ $dates == "$picked|$picked" ]] || fail "the record holds D|E = $dates, not the date picked three times ($picked)"

aliases=$(iconv -f CP936 -t UTF-8 "$R/Data/MyTemp.dat" | od -An -c | tr -s ' \n' ' ')
expected=$(printf '日常=%s\r\n' "$id" | od -An -c | tr -s ' \n' ' ')
[[ $aliases == "$expected" ]] || fail "MyTemp.dat holds$aliases"

config=$(iconv -f CP936 -t UTF-8 "$R/config.ini" | tr -d '\r')
grep -qx '\[RecentTemp\]' <<<"$config" || fail "config.ini lacks [RecentTemp]"
grep -qx "Name=$id" <<<"$config" || fail "config.ini lacks Name=$id"
awk '/^\[RecentlyPrinter\]$/ {s = 1; next} /^\[/ {s = 0} s && $0 == "Name='"$queue"'" {f = 1} END {exit !f}' \
    <<<"$config" || fail "config.ini lacks [RecentlyPrinter] Name=$queue"

echo "main window under Xvfb: all steps passed; screenshots in $out"
