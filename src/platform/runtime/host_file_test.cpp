#include "platform/runtime/host_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "scratch_folder.h"
#include "socket_file.h"

namespace {

// Each kind of thing at a name, opened to read and to write: only a file
// (and a character device where one may be) is kept, nothing waits, and
// what is kept is blocking and closed on exec.
TEST(OpenHostFile, OnlyWhatCanBeUsedIsKeptAndNothingWaits) {
  ScratchFolder folder;
  folder.Enter("zorbelix-host-file");
  WriteBytes("file", "x");
  mkdir("folder", 0755);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  SocketFile socket_file("socket");
  ASSERT_TRUE(socket_file.Bound());
  constexpr int kAppend = O_WRONLY | O_CREAT | O_APPEND;
  struct Case {
    const char* Row;
    const char* Path;
    int Flags;
    DevicesToo Devices;
    const char* Why;  // what is not a file, or the host's reason; empty: kept
  };
  const Case cases[] = {
      {"file, read", "file", O_RDONLY, DevicesToo::No, ""},
      {"new file, append", "new", kAppend, DevicesToo::No, ""},
      {"missing, read", "missing", O_RDONLY, DevicesToo::No, "No such file or directory"},
      {"folder, read", "folder", O_RDONLY, DevicesToo::No, "it is a folder, not a file"},
      {"folder, append", "folder", kAppend, DevicesToo::Yes, "Is a directory"},
      {"FIFO without a writer, read", "fifo", O_RDONLY, DevicesToo::No, "it is a FIFO, not a file"},
      {"FIFO without a reader, append", "fifo", kAppend, DevicesToo::Yes,
       "it is a FIFO, not a file or a character device"},
      {"socket, append", "socket", kAppend, DevicesToo::Yes,
       "it is a socket, not a file or a character device"},
      {"device, read", "/dev/zero", O_RDONLY, DevicesToo::No, "it is a device, not a file"},
      {"device where one may be, append", "/dev/null", kAppend, DevicesToo::Yes, ""},
  };
  for (const Case& c : cases) {
    std::string not_a_file = "unchanged";
    errno = 0;
    int fd = OpenHostFile(c.Path, c.Flags, 0644, c.Devices, not_a_file);
    std::string why = fd < 0 && not_a_file.empty() ? std::strerror(errno) : not_a_file;
    EXPECT_EQ(why, c.Why) << c.Row;
    if (*c.Why != '\0') {
      EXPECT_EQ(fd, -1) << c.Row;
      continue;
    }
    ASSERT_GE(fd, 0) << c.Row;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.Row << ": blocking again";
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.Row << ": closed on exec";
    close(fd);
  }
}

}  // namespace
