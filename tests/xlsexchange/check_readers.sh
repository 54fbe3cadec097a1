#!/usr/bin/env bash
# Reads the reference workbooks in DIR (w.xls, texts.xls, big.xls from xls_write_reference) with
# an independent reader:
#   check_readers.sh xlrd DIR       xlrd, and a record walk of texts.xls (SST split by CONTINUE
#                                   records of at most 8224 bytes, one EXTSST)
#   check_readers.sh sheetjs DIR    SheetJS 0.18.5, installed from js/package-lock.json into
#                                   js/node_modules when missing (nodejs and npm too)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reader=$1
dir=$2

case "$reader" in
xlrd)
  /usr/bin/python3 "$here/check_xlrd.py" "$dir/w.xls"
  /usr/bin/python3 "$here/check_xlrd.py" --texts "$dir/texts.xls"
  /usr/bin/python3 "$here/check_xlrd.py" --big "$dir/big.xls"
  /usr/bin/python3 "$here/biff_walk.py" "$dir/texts.xls" --max-record 8224 --one-sst-continued
  /usr/bin/python3 "$here/biff_walk.py" "$dir/big.xls" --max-record 8224 --one-sst-continued
  ;;
sheetjs)
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends nodejs npm
  fi
  js="$here/js"
  installed=$(node -p 'require(process.argv[1]).version' "$js/node_modules/xlsx/package.json" 2>/dev/null || true)
  if [[ "$installed" != "0.18.5" ]]; then
    (cd "$js" && npm ci --no-audit --no-fund --loglevel=error)
  fi
  node "$js/check_sheetjs.js" "$dir/w.xls"
  node "$js/check_sheetjs.js" --texts "$dir/texts.xls"
  node "$js/check_sheetjs.js" --big "$dir/big.xls"
  ;;
*)
  echo "usage: check_readers.sh xlrd|sheetjs DIR" >&2
  exit 2
  ;;
esac
