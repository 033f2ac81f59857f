#include "questions/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

FileResult Failure(const std::string& what, const std::string& path, int error) {
  return {false, "cannot " + what + " " + path + ": " + std::strerror(error)};
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new file gets what the sysop's umask allows; a replaced one keeps its mode.
mode_t ModeFor(const std::string& path) {
  struct stat old;
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FileResult ReadWholeFile(const std::string& path, std::string& bytes, ReadLimits limits) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("read", path, errno);
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    return Failure("read", path, EISDIR);
  }
  bytes.clear();
  char buffer[65536];
  std::size_t line = 1, line_bytes = 0;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      close(fd);
      return Failure("read", path, error);
    }
    if (n == 0) break;
    if (limits.MaxFileBytes && bytes.size() + static_cast<std::size_t>(n) > limits.MaxFileBytes) {
      close(fd);
      return {false, "cannot read " + path + ": larger than " +
                         std::to_string(limits.MaxFileBytes >> 20) + " MiB"};
    }
    for (ssize_t i = 0; limits.MaxLineBytes && i < n; ++i) {
      if (buffer[i] == '\n') {
        ++line;
        line_bytes = 0;
      } else if (++line_bytes > limits.MaxLineBytes) {
        close(fd);
        return {false, path + ":" + std::to_string(line) + ": line longer than " +
                           std::to_string(limits.MaxLineBytes) + " bytes"};
      }
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return {};
}

FileResult ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string folder = FolderOf(path);
  std::string temporary = path + ".tmp-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return Failure("create a temporary file in", folder, errno);

  auto fail = [&](const std::string& what, int error) {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    return Failure(what, path, error);
  };

  if (fchmod(fd, ModeFor(path)) != 0) return fail("write", errno);
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fsync(fd) != 0) return fail("write", errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail("write", errno);
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail("replace", errno);

  // The rename itself lasts only once the folder is on the disk too. Some
  // file systems cannot sync a folder; the file is in place all the same.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return {};
}
