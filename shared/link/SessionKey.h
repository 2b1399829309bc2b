#pragma once

#include <array>
#include <optional>

// The 32-byte session key shared by both applications through "ipc_session_v1.key".
using SessionKey = std::array<unsigned char, 32>;

// Returns the session key, creating the key file once (serialised across processes by an exclusive
// flock on "ipc_session_v1.lock"). The key is cached and re-read only when the file's path or
// modification time changes. None when no key can be had. Thread-safe; blocks while another process
// creates the key.
std::optional<SessionKey> loadSessionKey();
