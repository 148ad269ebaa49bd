#pragma once
// Reading a small file whole, telling a missing file from one that cannot be read.
#include <filesystem>
#include <string>

namespace veltor::platform {

struct FileContents {
  enum class State {
    Read,        // `text` holds the whole file
    Absent,      // no file, or something that is not a regular file (a folder, a pipe)
    Unreadable,  // a file is there but cannot be read (no permission, an I/O error)
  };
  State state = State::Absent;
  std::string text;
  std::string error;  // Unreadable: why, naming the file
};

// Only a regular file is read; a pipe in its place never blocks the caller.
FileContents read_whole_file(const std::filesystem::path& file);

}  // namespace veltor::platform
