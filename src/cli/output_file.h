// An output file written under a temporary name beside it and renamed into place when
// complete, so that a failed run never leaves a partial file under the real name; and the
// copy of a complete file to standard output.
#pragma once

#include <string>

class OutputFile {
 public:
  // Creates an empty temporary file in the directory of final_path. Throws
  // std::runtime_error naming the directory when it cannot.
  explicit OutputFile(std::string final_path);
  // Removes the temporary file unless commit() has moved it into place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& temporary_path() const { return temporary_; }
  const std::string& final_path() const { return final_; }
  // Renames the temporary file to the final name, replacing any file there.
  void commit();

 private:
  std::string final_;
  std::string temporary_;
  bool committed_ = false;
};

// Writes the whole file to standard output, in binary. Throws std::runtime_error when the
// file cannot be read or standard output takes no more.
void copy_to_standard_output(const std::string& path);
