// Waits for its standard input to close, loads the session key and prints it in hexadecimal.
#include "shared/link/IPCFiles.h"
#include "shared/link/SessionKey.h"

#include <cstdio>
#include <unistd.h>

int main() {
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    std::optional<SessionKey> key = loadSessionKey();
    if (!key) {
        return 1;
    }
    std::string hex = hexString(std::string_view(reinterpret_cast<const char*>(key->data()), key->size()));
    std::printf("%s\n", hex.c_str());
    return 0;
}
