// The program's own declarations of XFS's ioctls against XFS's header, which
// the kernel does not export: xfsprogs ships it (xfslibs-dev) with the types
// it needs (<xfs/xfs.h>). A translation unit of its own, since that header
// brings the C library's <fcntl.h>, which cannot stand beside the kernel's.
#include <stddef.h>
#include <xfs/xfs.h>

#include "posix/LinuxKernel.h"

static_assert(sizeof(LinuxXfsGeometry) == sizeof(struct xfs_fsop_geom_v1), "xfs_fsop_geom_v1");
static_assert(offsetof(LinuxXfsGeometry, blocksize) == offsetof(struct xfs_fsop_geom_v1, blocksize),
              "blocksize");
static_assert(offsetof(LinuxXfsGeometry, agblocks) == offsetof(struct xfs_fsop_geom_v1, agblocks),
              "agblocks");
static_assert(offsetof(LinuxXfsGeometry, inodesize) == offsetof(struct xfs_fsop_geom_v1, inodesize),
              "inodesize");
static_assert(LINUX_XFS_IOC_FSGEOMETRY_V1 == XFS_IOC_FSGEOMETRY_V1, "XFS_IOC_FSGEOMETRY_V1");
