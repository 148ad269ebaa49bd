#pragma once
// Reads the record that the stand-in programs write (format in standin.cpp and
// windows/standin_windows.cpp).

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace veltor::testing {

struct StandinStart {
  long long pid = 0;
  std::map<std::string, std::string> fields;  // every key but "arg"
  std::vector<std::string> args;
};

// Every complete block of the record file, in the order they were written.
inline std::vector<StandinStart> read_standin_record(const std::string& record_path) {
  std::vector<StandinStart> starts;
  std::ifstream in(record_path);
  std::string line;
  StandinStart current;
  while (std::getline(in, line)) {
    if (line == "end") {
      starts.push_back(std::move(current));
      current = {};
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "arg") {
      current.args.push_back(value);
    } else {
      if (key == "pid") current.pid = std::stoll(value);
      current.fields[key] = value;
    }
  }
  return starts;
}

// What a stand-in that reads its input received, once it has read to the end; empty before.
inline std::string read_standin_stdin(const std::string& record_path) {
  std::ifstream in(record_path + ".stdin", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace veltor::testing
