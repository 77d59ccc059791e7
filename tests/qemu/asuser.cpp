// Runs a program as another user, in the QEMU guest (busybox has no su that
// sets supplementary groups from the command line).
//   asuser UID GID GROUPS PROGRAM [ARGS...]
// GROUPS: supplementary group ids separated by commas, or "-" for none.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: asuser UID GID GROUPS PROGRAM [ARGS...]\n");
        return 2;
    }
    std::vector<gid_t> groups;
    if (std::strcmp(argv[3], "-") != 0)
        for (char *item = std::strtok(argv[3], ","); item; item = std::strtok(nullptr, ","))
            groups.push_back(gid_t(std::atoi(item)));
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid_t(std::atoi(argv[2]))) != 0
        || setuid(uid_t(std::atoi(argv[1]))) != 0) {
        std::perror("asuser");
        return 2;
    }
    execv(argv[4], argv + 4);
    std::perror(argv[4]);
    return 127;
}
