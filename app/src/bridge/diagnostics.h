// Diagnostics of the application: plain text lines on standard output.
#pragma once

#include <ios>
#include <sstream>
#include <string_view>

namespace quillon::client {

// Writes one line (the text and a newline) to standard output, whole: lines written by
// different threads never interleave.
void printLine(std::string_view line);

// A line put together with <<, printed whole with printLine when it goes (at the end of the
// statement for a temporary): client::Line() << "Key write of " << index << " failed";
class Line {
 public:
  Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() { printLine(out_.str()); }

  template <class T>
  Line& operator<<(const T& value) {
    out_ << value;
    return *this;
  }
  Line& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
    out_ << manipulator;
    return *this;
  }

 private:
  std::ostringstream out_;
};

}  // namespace quillon::client
