// Update packages: the input is a tar archive, gzip-compressed here so that the fuzzer works on
// the entries. Whether the unpacker accepts it or not, what it leaves is only inside its folder:
// regular files, folders and links that neither start at "/" nor climb with "..", none setuid or
// setgid, and no more bytes than its cap.
#include <package_unpack.hpp>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"

namespace {

namespace fs = std::filesystem;

constexpr updater::UnpackLimits kLimits{64, 1 << 20};

std::vector<std::uint8_t> gzipped(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  FUZZ_CHECK(deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&stream, size) + 32);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool climbs(const fs::path& target) {
  for (const auto& part : target)
    if (part == "..") return true;
  return false;
}

// A scratch folder for one input, in memory where the system offers it (each input writes and
// removes a tree).
fs::path make_scratch() {
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string name = (base / "package-unpack-fuzz-XXXXXX").string();
  FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // "unpack" receives the package, "beside" must stay empty.
  const fs::path scratch = make_scratch();
  const fs::path unpack = scratch / "unpack";
  const fs::path beside = scratch / "beside";
  fs::create_directory(unpack);
  fs::create_directory(beside);
  const auto package = gzipped(data, size);
  (void)updater::unpack_package(package, unpack, kLimits);

  std::uintmax_t bytes = 0;
  std::set<ino_t> counted;  // a hard-linked file once
  for (auto it = fs::recursive_directory_iterator(unpack); it != fs::recursive_directory_iterator(); ++it) {
    const auto status = it->symlink_status();
    FUZZ_CHECK(fs::is_regular_file(status) || fs::is_directory(status) || fs::is_symlink(status));
    if (fs::is_symlink(status)) {
      const auto target = fs::read_symlink(it->path());
      FUZZ_CHECK(!target.empty() && target.is_relative() && !climbs(target));
      continue;
    }
    struct stat info {};
    FUZZ_CHECK(::lstat(it->path().c_str(), &info) == 0);
    FUZZ_CHECK((info.st_mode & (S_ISUID | S_ISGID)) == 0);
    if (S_ISREG(info.st_mode) && counted.insert(info.st_ino).second) bytes += static_cast<std::uintmax_t>(info.st_size);
  }
  FUZZ_CHECK(bytes <= kLimits.max_unpacked_bytes);
  FUZZ_CHECK(fs::is_empty(beside));
  std::size_t in_scratch = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch)) ++in_scratch;
  FUZZ_CHECK(in_scratch == 2);
  fs::remove_all(scratch);
  return 0;
}
