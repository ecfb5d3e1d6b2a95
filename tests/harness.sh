# shellcheck shell=bash
# The harness of the test scripts (end_to_end.sh, documents.sh,
# room_by_writing.sh): the counts of cases passed and failed, what was
# skipped and whether it may be, and the closing line.
# shellcheck source=scripts/skip-or-fail.sh
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/skip-or-fail.sh"

passed=0 failed=0 skipped=()

# pass: a case held.
pass() { passed=$((passed + 1)); }

# fail WHAT: a case that did not hold, said on standard output.
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*"
}

# verdict WHAT STATUS: a case made outside the script's own checks, held
# where STATUS is 0.
verdict() {
    if [[ $2 == 0 ]]; then pass; else fail "$1"; fi
}

# skip_row WHAT REQUIRED: a case that cannot be made here; REQUIRED (yes/no)
# says whether CI may skip it (skip_or_fail).
skip_row() {
    skipped+=("$1")
    if [[ $2 == yes ]]; then
        skip_or_fail "$1" || failed=$((failed + 1))
    else
        echo "notice: skipped: $1"
    fi
}

# summary NAME: the closing line ("NAME: N passed, N failed", and what was
# skipped), and a status of 0 where nothing failed.
summary() {
    echo "$1: $passed passed, $failed failed${skipped[*]:+, skipped: ${skipped[*]}}"
    ((failed == 0))
}
