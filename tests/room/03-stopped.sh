# shellcheck shell=bash
# Room test rows: file systems stopped by an error (ext4 after an error and shut down, XFS shut down).
# Sourced by room_by_writing.sh (ROOMGAUGE_ROOM_ONLY=stopped runs these alone).
# shellcheck disable=SC2154 # set by the driver

stopped_row "ext4 after an error" stopped-ext4 64M error mkfs.ext4 -q -F
stopped_row "ext4 shut down" shutdown-ext4 64M shutdown mkfs.ext4 -q -F
stopped_row "xfs shut down" shutdown-xfs 320M shutdown mkfs.xfs -q -f
