// The key that seals the bodies of this user's model files: "model-key" in
// the folder of the default persistent-data file, 32 random bytes readable by
// their owner only, made on the first save.
#include "host/modelfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>

#include "host/geom/io.hpp"
#include "host/persistent.hpp"
#include "host/ui.hpp"

namespace host {

namespace {

// n bytes through read or write, however many calls it takes.
template <class Io, class Byte>
bool all(Io io, int fd, Byte* at, std::size_t n) {
  while (n > 0) {
    const ssize_t r = io(fd, at, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    at += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// A key another user could have made or read seals nothing: only a regular
// file of this user's, private, of the key's size is taken. Opened without
// waiting, so that a FIFO or a device there is refused, never waited on.
std::optional<geom::SealKey> read_key(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  geom::SealKey key{};
  struct stat st{};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                  (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(key.size()) &&
                  all(::read, fd, key.data(), key.size());
  ::close(fd);
  if (ok) return key;
  OPENSSL_cleanse(key.data(), key.size());
  return std::nullopt;
}

// Made whole beside the key and linked to its name, so that no process ever
// reads half a key and two processes making one at once agree on the first.
std::optional<geom::SealKey> make_key(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  geom::SealKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  // A random part, so that no name planted beside the key can stop it being made.
  unsigned char random[8];
  if (RAND_bytes(random, sizeof random) != 1) return std::nullopt;
  std::string tmp = path + ".new." + std::to_string(::getpid()) + ".";
  for (const unsigned char b : random) tmp += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  const bool written = all(::write, fd, key.data(), key.size()) && ::fsync(fd) == 0;
  OPENSSL_cleanse(key.data(), key.size());
  ::close(fd);
  if (written) (void)::link(tmp.c_str(), path.c_str());
  ::unlink(tmp.c_str());
  return read_key(path);
}

}  // namespace

std::string model_key_path() {
  const std::filesystem::path state(default_persistent_path());
  return (state.has_parent_path() ? state.parent_path() : std::filesystem::path(".")).append("model-key").string();
}

void use_model_key(bool make) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string path = model_key_path();
  std::optional<geom::SealKey> key = read_key(path);
  if (!key && make) key = make_key(path);
  static bool told = false;
  struct stat st{};
  if (!key && make && !told && ::lstat(path.c_str(), &st) == 0) {
    told = true;
    host::show_warning("The model key '" + path +
                       "' is not a private file of this user's: bodies are saved with a checksum only, and "
                       "checked whole when read");
  }
  geom::set_seal_key(key);
  if (key) OPENSSL_cleanse(key->data(), key->size());
}

}  // namespace host
