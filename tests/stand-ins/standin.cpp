// Test stand-in for the two outside programs (built as winws.exe and sing-box.exe, never
// installed). It records how it was started and then runs until it is killed.
//
// Record: the file named by VELTOR_STANDIN_RECORD gets one block per started process, appended
// in a single write so that blocks of concurrent processes never interleave:
//   pid=<process id>
//   session_leader=<1 when it leads a session of its own, else 0>
//   signals_ignored=<SigIgn of /proc/self/status, hexadecimal>
//   signals_blocked=<SigBlk of /proc/self/status, hexadecimal>
//   open_fds=<descriptor numbers open at start, space-separated>
//   stdout=<target of descriptor 1>
//   stderr=<target of descriptor 2>
//   arg=<argument>          one line per argument after the program name, in order
//   end
// Arguments are taken to hold no line break.
//
// Gate: when VELTOR_STANDIN_GATE names a Unix socket and some arguments read
// "--unblock=<host>", it connects there, writes one line "<host>" per such argument and keeps
// the connection open for as long as it runs. A test's probe-site server lets a host through
// while such a connection is open, so a configuration "works" exactly while its winws.exe
// runs: the kernel closes the connection when the process is killed.
//
// With STANDIN_READS_STDIN (sing-box.exe) it then
// reads standard input to its end and writes every byte to "<record>.stdin" (through a
// temporary file and a rename, so the file appears complete). With STANDIN_EXITS_AT_ONCE it
// records nothing and exits at once, without reading its input.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#ifndef STANDIN_EXITS_AT_ONCE
namespace {

std::string status_field(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      auto value = line.substr(key.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return {};
}

std::string open_fds() {
  std::string fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (std::atoi(entry->d_name) == dirfd(dir)) continue;
    if (!fds.empty()) fds += ' ';
    fds += entry->d_name;
  }
  closedir(dir);
  return fds;
}

std::string fd_target(int fd) {
  char buffer[4096];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("closed");
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Left open on purpose: it closes when the process ends.
void open_gate(int argc, char** argv) {
  const char* gate = std::getenv("VELTOR_STANDIN_GATE");
  if (!gate) return;
  const std::string prefix = "--unblock=";
  std::string hosts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind(prefix, 0) == 0) hosts += arg.substr(prefix.size()) + "\n";
  }
  if (hosts.empty()) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::string(gate).size() >= sizeof address.sun_path) return;
  std::strcpy(address.sun_path, gate);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !write_all(fd, hosts)) {
    close(fd);
  }
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef STANDIN_EXITS_AT_ONCE
  (void)argc;
  (void)argv;
  return 0;
#else
  std::string fds = open_fds();
  const char* record = std::getenv("VELTOR_STANDIN_RECORD");
  if (record) {
    std::string block = "pid=" + std::to_string(getpid()) + "\n";
    block += "session_leader=" + std::string(getsid(0) == getpid() ? "1" : "0") + "\n";
    block += "signals_ignored=" + status_field("SigIgn") + "\n";
    block += "signals_blocked=" + status_field("SigBlk") + "\n";
    block += "open_fds=" + fds + "\n";
    block += "stdout=" + fd_target(1) + "\n";
    block += "stderr=" + fd_target(2) + "\n";
    for (int i = 1; i < argc; ++i) block += std::string("arg=") + argv[i] + "\n";
    block += "end\n";
    int fd = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_all(fd, block);
      close(fd);
    }
  }
  open_gate(argc, argv);
#ifdef STANDIN_READS_STDIN
  std::string input;
  char buffer[4096];
  while (true) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) break;
    input.append(buffer, static_cast<size_t>(n));
  }
  if (record) {
    std::string target = std::string(record) + ".stdin";
    std::string temporary = target + ".part." + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      bool ok = write_all(fd, input);
      close(fd);
      if (ok) rename(temporary.c_str(), target.c_str());
    }
  }
#endif
  while (true) pause();
#endif
}
