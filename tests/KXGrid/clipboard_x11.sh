#!/usr/bin/env bash
# The grid view's clipboard between processes, on a private X server of its own (xvfb-run -a):
#   1. gridclip copies a 2 x 2 selection and xclip reads exactly its bytes (CR LF line ends);
#   2. a text that xclip owns pastes into the grid (the empty field leaves its cell alone);
#   3. a change that xclip makes reaches a watching gridclip as CanPast.
# Every process it starts in the background is ended by its PID; no run may leave a sanitizer
# report.
# usage: clipboard_x11.sh GRIDCLIP
set -uo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: clipboard_x11.sh GRIDCLIP" >&2
  exit 1
fi
gridclip=$(realpath "$1")

if [[ "${KX_GRIDCLIP_X11_INNER:-}" != 1 ]]; then
  for tool in xvfb-run xauth xclip; do
    if ! command -v "$tool" >/dev/null; then
      echo "GridClipboardX11: $tool is missing (scripts/install-deps.sh installs xvfb, xauth and xclip)" >&2
      exit 1
    fi
  done
  KX_GRIDCLIP_X11_INNER=1 exec xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$gridclip"
fi

export QT_QPA_PLATFORM=xcb
tmp=$(mktemp -d "${TMPDIR:-/tmp}/gridclip-x11.XXXXXX")
started=()
cleanup() {
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
check() { # check OK WHAT
  if [[ $1 == 1 ]]; then
    echo "ok   $2"
  else
    echo "FAIL $2"
    failures=$((failures + 1))
  fi
}
# Waits up to 30 s for a line in a file.
wait_for_line() { # FILE LINE
  for _ in $(seq 300); do
    grep -qx -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
clean_stderr() { # FILE WHAT
  if grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:' "$1"; then
    check 0 "$2: no sanitizer report"
    cat "$1"
  else
    check 1 "$2: no sanitizer report"
  fi
}
hex() { od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# 1. Copy: xclip reads the block without its NUL.
"$gridclip" copy --wait 60000 2 2 a "" c dd >"$tmp/copy.out" 2>"$tmp/copy.err" &
P=$!
started+=("$P")
wait_for_line "$tmp/copy.out" ready
check $((! $?)) "gridclip copy is ready"
got=$(xclip -o -selection clipboard | hex)
[[ "$got" == "61 09 0d 0a 63 09 64 64 0d 0a" ]]
check $((! $?)) "xclip reads the copied block: $got"
kill "$P"
wait "$P" 2>/dev/null
clean_stderr "$tmp/copy.err" "copy"

# 2. Paste what xclip serves.
printf 'x\t\tz\r\nw' | xclip -quiet -selection clipboard -i 2>/dev/null &
X=$!
started+=("$X")
for _ in $(seq 100); do
  [[ "$(xclip -o -selection clipboard 2>/dev/null | hex)" == "78 09 09 7a 0d 0a 77" ]] && break
  sleep 0.1
done
out=$("$gridclip" paste 5 5 1 1 2>"$tmp/paste.err")
[[ "$out" == $'1,1\tx\n3,1\tz\n1,2\tw' ]]
check $((! $?)) "the pasted cells: $(printf '%q' "$out")"
clean_stderr "$tmp/paste.err" "paste"
kill "$X"
wait "$X" 2>/dev/null

# 3. A change by another program is heard.
# The watcher ends by itself, so that LeakSanitizer looks at it.
"$gridclip" watch 8000 >"$tmp/watch.out" 2>"$tmp/watch.err" &
W=$!
started+=("$W")
wait_for_line "$tmp/watch.err" watching
check $((! $?)) "gridclip watch listens"
printf q | xclip -quiet -selection clipboard -i 2>/dev/null &
X=$!
started+=("$X")
wait "$W"
check $((! $?)) "gridclip watch exits 0"
grep -qx CanPast "$tmp/watch.out"
check $((! $?)) "the watcher hears CanPast"
kill "$X"
wait "$X" 2>/dev/null
clean_stderr "$tmp/watch.err" "watch"

if [[ $failures -eq 0 ]]; then
  echo "all passed"
  exit 0
fi
echo "FAILED: $failures checks"
exit 1
