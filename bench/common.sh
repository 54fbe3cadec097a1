# Shared by the side-by-side benchmark scripts; source it after `set -euo pipefail`.

# kx_workdir PREFIX [DIR]: sets $work to DIR (made when missing), else to a fresh temporary
# folder named after PREFIX that is removed when the script ends; $work is absolute either way.
kx_workdir() {
  work=${2:-}
  if [[ -z "$work" ]]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
}

# kx_install PACKAGE...: installs the Debian packages given (as root, else through sudo); nothing
# when none is given.
kx_install() {
  [[ $# -gt 0 ]] || return 0
  local sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$@"
}

# kx_measure LABEL COMMAND...: runs COMMAND 3 times under `/usr/bin/time -f '%e %M'` and prints
# "seconds KB" of the run with the median time. With a LABEL the seconds are those the command
# prints itself on a line "LABEL SECONDS" (a part it times alone); the KB stay the whole process's.
# Uses the folder $work for its scratch files.
kx_measure() {
  local label=$1 runs=()
  shift
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >"$work/out.txt"
    if [[ -n "$label" ]]; then
      runs+=("$(awk -v l="$label" '$1 == l {print $2}' "$work/out.txt") $(awk '{print $2}' "$work/time.txt")")
    else
      runs+=("$(cat "$work/time.txt")")
    fi
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}
