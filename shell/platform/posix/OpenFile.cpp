#include "shell/FileCheck.hpp"
#include "shell/Platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace shell {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::filesystem::file_type fileType(mode_t mode) {
    using std::filesystem::file_type;
    return S_ISDIR(mode)    ? file_type::directory
           : S_ISFIFO(mode) ? file_type::fifo
           : S_ISSOCK(mode) ? file_type::socket
                            : file_type::character;
}

} // namespace

// One open and a look at what it opened, rather than a look by name and then an open: the name
// is resolved once, and nothing can take its place in between. O_NONBLOCK lets the open of a
// FIFO with no writer return at once instead of waiting for one; an ordinary file ignores it.
RwPtr openOrdinaryFile(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        // SDL's own words for a file it cannot open, which differ between its versions; a
        // socket, which cannot be opened at all, is told apart by its name first.
        return checkOrdinaryFile(path) ? RwPtr(SDL_RWFromFile(path, "rb")) : nullptr;
    }
    FilePtr file(fdopen(descriptor, "rb"));
    if (!file) {
        close(descriptor);
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        SDL_SetError("Couldn't open %s", path);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        (void)refuseFileType(path, fileType(status.st_mode));
        return nullptr;
    }
    RwPtr stream(SDL_RWFromFP(file.get(), 1));
    if (stream) {
        (void)file.release(); // the stream closes it now
    }
    return stream;
}

} // namespace shell
