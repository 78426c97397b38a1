// Making a directory: the one platform operation that adds a folder (the archive dialog's
// "New folder...").

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane {

using namespace hostplatform;

void HostPlatform::CreateDirectory(const std::string& dir) {
    // Made relative to the parent it opened by descriptors, as the file operations act.
    const ActingDir parent(*state_, dir);
    if (parent.exists()) Fail("already exists: " + dir);
    if (mkdirat(parent.fd(), parent.name().c_str(), 0777) != 0) {
        FailErrno("cannot make the directory " + dir, errno);
    }
}

}  // namespace corvane
