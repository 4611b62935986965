/*
 * Supplies the two shared line sinks, one that prints through client::printLine and one that drops
 * its lines.
 */
#include "logic/script/diagnostics.h"

#include "bridge/diagnostics.h"

namespace quillon::script {
namespace {

class Console final : public Diagnostics {
 public:
  void line(std::string_view text) override { client::printLine(text); }
};

class Silent final : public Diagnostics {
 public:
  bool wanted() const override { return false; }
  void line(std::string_view) override {}
};

}  // namespace

Diagnostics& consoleDiagnostics() {
  // Built on first use and kept until exit, so a stream may hold its address.
  static Console console;
  return console;
}

Diagnostics& silentDiagnostics() {
  static Silent silent;
  return silent;
}

}  // namespace quillon::script
