#include "PortFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanto::sim {

namespace {

// What the file holds. The header never changes once the file is in place;
// a file made by another layout (another version) or in another boot (a
// leftover in /tmp) is made again.
struct Layout
{
    char magic[8];
    uint32_t version;
    uint32_t size;
    char boot[40]; // /proc/sys/kernel/random/boot_id
    RegisterSet registers;
};
constexpr char kMagic[8] = {'K', 'V', 'S', 'I', 'M', 'P', 'R', 'T'};
constexpr uint32_t kVersion = 1;

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    const int fd;
};

std::string Failure(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// The layout of a file just made: header, and the ports as a machine starts.
const Layout &Fresh()
{
    static const Layout fresh = [] {
        Layout layout;
        std::memset(&layout, 0, sizeof layout); // the padding too: the header is compared bytewise
        std::memcpy(layout.magic, kMagic, sizeof kMagic);
        layout.version = kVersion;
        layout.size = sizeof(Layout);
        const Descriptor boot(open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
        if (boot.fd >= 0 && read(boot.fd, layout.boot, sizeof layout.boot - 1) < 0)
            std::memset(layout.boot, 0, sizeof layout.boot);
        layout.registers = RegisterSet{};
        return layout;
    }();
    return fresh;
}

// The registers of the file `name` in `folder`, when it is one to trust.
RegisterSet *MapTrusted(int folder, const char *name)
{
    const Descriptor file(openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st = {};
    if (file.fd < 0 || fstat(file.fd, &st) != 0)
        return nullptr;
    if (!S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0 || st.st_size != off_t(sizeof(Layout)))
        return nullptr;
    void *mapped = mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto *layout = static_cast<Layout *>(mapped);
    if (std::memcmp(layout, &Fresh(), offsetof(Layout, registers)) != 0) {
        munmap(mapped, sizeof(Layout));
        return nullptr;
    }
    return &layout->registers;
}

// Puts a fresh file in place of whatever is at `name`: written whole under
// another name first, so that no program ever maps half a header.
std::string Replace(int folder, const std::string &name)
{
    const std::string temporary = name + ".new-" + std::to_string(getpid());
    unlinkat(folder, temporary.c_str(), 0); // a leftover of a process that had this id
    const Descriptor file(
        openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0)
        return Failure("cannot make " + temporary);
    ssize_t written = -1;
    do
        written = pwrite(file.fd, &Fresh(), sizeof(Layout), 0);
    while (written < 0 && errno == EINTR);
    std::string why;
    if (fchmod(file.fd, 0600) != 0 || written != ssize_t(sizeof(Layout)))
        why = Failure("cannot write " + temporary);
    else if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
        why = Failure("cannot put a new file in place of " + name);
    if (!why.empty())
        unlinkat(folder, temporary.c_str(), 0);
    return why;
}

} // namespace

std::vector<std::string> PortFileNames(const char *named, const char *runtimeDir, uid_t uid)
{
    if (named && *named)
        return {named};
    std::vector<std::string> names;
    if (runtimeDir && runtimeDir[0] == '/')
        names.push_back(std::string(runtimeDir) + "/kelvanto-sim-ports");
    names.push_back("/tmp/kelvanto-sim-" + std::to_string(uid) + "/ports");
    return names;
}

RegisterSet *MapPortFile(const std::string &path, std::string &why)
{
    const size_t slash = path.rfind('/');
    const std::string folderName = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        why = path + ": not a file name";
        return nullptr;
    }
    // Only the last level is made, as this user's alone; a folder that
    // someone else owns or may write in could have the file swapped under us.
    mkdir(folderName.c_str(), 0700);
    const Descriptor folder(open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st = {};
    if (folder.fd < 0 || fstat(folder.fd, &st) != 0) {
        why = Failure(folderName);
        return nullptr;
    }
    if (st.st_uid != getuid() || (st.st_mode & 022) != 0) {
        why = folderName + ": not a folder of this user's alone";
        return nullptr;
    }
    if (RegisterSet *registers = MapTrusted(folder.fd, name.c_str()))
        return registers;
    // Made again under a lock on the folder: a program that starts at the
    // same time waits here and then maps the file made, never one of its own.
    int locked = -1;
    do
        locked = flock(folder.fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        why = Failure("cannot lock " + folderName);
        return nullptr;
    }
    RegisterSet *registers = MapTrusted(folder.fd, name.c_str());
    if (!registers) {
        why = Replace(folder.fd, name);
        if (!why.empty())
            why = folderName + ": " + why;
        else
            registers = MapTrusted(folder.fd, name.c_str());
        if (!registers && why.empty())
            why = path + ": made, but cannot be mapped";
    }
    return registers; // the lock goes with the folder's descriptor
}

RegisterSet *MapUsersPortFile(std::string &why)
{
    why.clear();
    for (const std::string &name :
         PortFileNames(std::getenv(kPortFileVariable), std::getenv("XDG_RUNTIME_DIR"), getuid())) {
        std::string failure;
        if (RegisterSet *registers = MapPortFile(name, failure))
            return registers;
        why += (why.empty() ? "" : "; ") + failure;
    }
    return nullptr;
}

} // namespace kelvanto::sim
