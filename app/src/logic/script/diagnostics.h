// Where the script engine's diagnostic lines go: the console in the application, a list in
// the tests, nowhere in the benchmark and the fuzz targets. The lines are for developers and
// are never shown to the user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::script {

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // Whether lines are kept at all; a caller may skip building a line when they are not.
  virtual bool wanted() const { return true; }
  virtual void line(std::string_view text) = 0;
};

// Standard output, one whole line per call.
Diagnostics& consoleDiagnostics();
// Drops every line.
Diagnostics& silentDiagnostics();

// Keeps every line, in order.
class DiagnosticsCapture final : public Diagnostics {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

}  // namespace quillon::script
