#!/usr/bin/env bash
# Builds the match benchmark in build/bench and prints, per row, the time of
# Matches and of fnmatch and their ratio (fnmatch time / Matches time, so
# above 1 means Matches is faster). Extra arguments go to the benchmark.
# Fails (with the benchmark's own messages) when the build or the benchmark
# fails or gives no row.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target match_bench >/dev/null
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
if ! csv=$(./build/bench/bench/match_bench --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "$@" 2>"$errors"); then
    cat "$errors" >&2
    echo "run-match-bench.sh: the benchmark failed" >&2
    exit 1
fi
awk -F, '
    # Rows look like "Matches/star_txt_median",iterations,real_time,cpu_time,...
    $1 ~ /_median"$/ {
        sName = $1; gsub(/"/, "", sName); sub(/_median$/, "", sName)
        split(sName, aPart, "/")
        aTime[aPart[1], aPart[2]] = $4
        if (!(aPart[2] in bSeen)) { bSeen[aPart[2]] = 1; aOrder[++nRows] = aPart[2] }
    }
    END {
        if (nRows == 0) { print "run-match-bench.sh: the benchmark gave no row" > "/dev/stderr"; exit 1 }
        printf "%-16s %12s %12s %8s\n", "row", "Matches ns", "fnmatch ns", "ratio"
        for (i = 1; i <= nRows; ++i) {
            sRow = aOrder[i]
            printf "%-16s %12.1f %12.1f %8.2f\n", sRow, aTime["Matches", sRow],
                aTime["fnmatch", sRow], aTime["fnmatch", sRow] / aTime["Matches", sRow]
        }
    }' <<<"$csv"
