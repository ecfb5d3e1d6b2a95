#!/bin/sh
# Builds the match benchmark in build/bench and prints, per row, the time of
# Matches and of fnmatch and their ratio (fnmatch time / Matches time, so
# above 1 means Matches is faster). Extra arguments go to the benchmark.
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target match_bench >/dev/null
./build/bench/bench/match_bench --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true "$@" 2>/dev/null | awk -F, '
    # Rows look like "Matches/star_txt_median",iterations,real_time,cpu_time,...
    $1 ~ /_median"$/ {
        sName = $1; gsub(/"/, "", sName); sub(/_median$/, "", sName)
        split(sName, aPart, "/")
        aTime[aPart[1], aPart[2]] = $4
        if (!(aPart[2] in bSeen)) { bSeen[aPart[2]] = 1; aOrder[++nRows] = aPart[2] }
    }
    END {
        printf "%-16s %12s %12s %8s\n", "row", "Matches ns", "fnmatch ns", "ratio"
        for (i = 1; i <= nRows; ++i) {
            sRow = aOrder[i]
            printf "%-16s %12.1f %12.1f %8.2f\n", sRow, aTime["Matches", sRow],
                aTime["fnmatch", sRow], aTime["fnmatch", sRow] / aTime["Matches", sRow]
        }
    }'
