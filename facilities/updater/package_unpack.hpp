#pragma once
// Unpacks an update package (gzip, then tar) into an empty folder, first path component dropped.
// Refuses what could reach outside the folder or carry rights: absolute paths, "..", links whose
// target is absolute or climbs with "..", devices, FIFOs, sockets, setuid/setgid bits.

#include <cstdint>
#include <filesystem>
#include <span>

#include <webshell/result.hpp>

namespace updater {

struct UnpackLimits {
  std::uint64_t max_entries = 4096;
  std::uint64_t max_unpacked_bytes = std::uint64_t{1} << 30;  // 1 GiB
};

// Each file is flushed to disk as it is written; the folders are not. `folder` must exist and be empty. On failure the caller removes it: what was written is
// only inside it.
webshell::Result<void> unpack_package(std::span<const std::uint8_t> package, const std::filesystem::path& folder,
                                      const UnpackLimits& limits = {});

}  // namespace updater
