# shellcheck shell=bash
# Sourced by every script that may find a part it cannot do on this machine
# (a missing tool, no root, a small disk, no 32-bit code).
#
# skip_or_fail WHAT: outside CI prints that WHAT is skipped and returns 0;
# under CI (CI=true) nothing may be skipped: prints WHAT as a failure on
# standard error and returns 1, for the caller to count or to exit with.
skip_or_fail() {
    if [[ ${CI:-} == true ]]; then
        echo "FAILED (nothing may be skipped under CI): $1" >&2
        return 1
    fi
    echo "notice: skipped: $1"
}
