/* The floor for a free-space check: a static C program making one statvfs
   call and nothing else. */
#include <sys/statvfs.h>

int main(void) {
    struct statvfs st;
    return statvfs("/", &st) == 0 ? 0 : 1;
}
