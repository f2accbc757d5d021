#include "shell/FileCheck.hpp"
#include "shell/Platform.hpp"

namespace shell {

// SDL's own file streams: a FILE of this program's C runtime is not one SDL's DLL may use.
RwPtr openOrdinaryFile(const char* path) {
    if (!checkOrdinaryFile(path)) {
        return nullptr;
    }
    return RwPtr(SDL_RWFromFile(path, "rb"));
}

} // namespace shell
