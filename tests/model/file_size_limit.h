#pragma once

#include <csignal>
#include <sys/resource.h>

namespace velmora::test {

// Makes writes to regular files fail past `bytes` (EFBIG) for the object's lifetime. Tests run
// as root, for whom no folder is read-only; a file-size limit still makes a write fail halfway,
// after the temporary file exists, which is the failure an atomic writer must clean up after.
// SIGXFSZ would end the process, so it is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace velmora::test
