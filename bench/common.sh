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

# kx_paired RUNS 'COMMAND A' 'COMMAND B' ['COMMAND C']: runs A and B in turn, A B A B …, RUNS times each
# after one warm-up of each, every run a whole process under `/usr/bin/time -f '%e %M'` (each command
# string is run by `bash -c "exec …"`, its output thrown away). Prints one line
#   "A_MEDIAN_SECONDS A_MEDIAN_KB B_MEDIAN_SECONDS B_MEDIAN_KB RATIO_MEDIAN RATIO_MIN RATIO_MAX"
# where the ratio is B's time over A's, pair by pair (how many times faster A is), so a drift of
# the machine's speed cancels. With a third command the runs go A B C A B C … and the line goes on
#   " C_MEDIAN_SECONDS C_MEDIAN_KB C_RATIO_MEDIAN C_RATIO_MIN C_RATIO_MAX"
# with A's time over C's, run by run (how many times slower A is than C). Uses the folder $work for
# its scratch files.
kx_paired() {
  local runs=$1 a=$2 b=$3 c=${4:-} i
  : >"$work/paired.txt"
  for ((i = 0; i <= runs; i++)); do
    /usr/bin/time -f '%e %M' -o "$work/time_a.txt" bash -c "exec $a" >/dev/null 2>&1
    /usr/bin/time -f '%e %M' -o "$work/time_b.txt" bash -c "exec $b" >/dev/null 2>&1
    echo "0 0" >"$work/time_c.txt"
    [[ -n "$c" ]] && /usr/bin/time -f '%e %M' -o "$work/time_c.txt" bash -c "exec $c" >/dev/null 2>&1
    ((i == 0)) && continue # the warm-up round
    echo "$(tail -1 "$work/time_a.txt") $(tail -1 "$work/time_b.txt") $(tail -1 "$work/time_c.txt")" \
      >>"$work/paired.txt"
  done
  awk -v three="${c:+1}" '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { n++; as[n] = $1; ak[n] = $2; bs[n] = $3; bk[n] = $4; r[n] = $3 / ($1 > 0 ? $1 : 0.001)
      lo = (n == 1 || r[n] < lo) ? r[n] : lo; hi = (n == 1 || r[n] > hi) ? r[n] : hi
      cs[n] = $5; ck[n] = $6; q[n] = $1 / ($5 > 0 ? $5 : 0.001)
      qlo = (n == 1 || q[n] < qlo) ? q[n] : qlo; qhi = (n == 1 || q[n] > qhi) ? q[n] : qhi }
    END { printf "%.3f %d %.3f %d %.2f %.2f %.2f", median(as, n), median(ak, n), median(bs, n), median(bk, n),
                 median(r, n), lo, hi
          if (three) printf " %.3f %d %.2f %.2f %.2f", median(cs, n), median(ck, n), median(q, n), qlo, qhi
          printf "\n" }' "$work/paired.txt"
}
