// The real system behind PortRoutes: ioperm/in/out and /dev/parportN.
#pragma once

#include "Devices.h"

namespace kelvanto::hw {

// Null where this build has no ioperm (not x86): the raw route is absent.
// Where ioperm exists but the kernel refuses it (no CAP_SYS_RAWIO, lockdown
// under Secure Boot, a kernel built without it), Grant simply fails.
std::unique_ptr<RawPorts> MakeRawPorts();

// open(O_RDWR) and ioctl on the ppdev device files.
class PpdevOpener : public DeviceOpener
{
public:
    std::unique_ptr<ParportDevice> Open(const std::string &path) override;
};

} // namespace kelvanto::hw
