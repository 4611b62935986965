// The macro page's file dialogs answered without a window: both give the path set.
#pragma once

#include <optional>
#include <string>

#include "logic/macros/macro_page.h"

namespace quillon::testing {

class FakeDialogs : public macros::MacroFileDialogs {
 public:
  client::Future<std::optional<std::string>> chooseImport() override {
    return client::Future<std::optional<std::string>>::ready(path);
  }
  client::Future<std::optional<std::string>> chooseExport(std::string) override {
    return client::Future<std::optional<std::string>>::ready(path);
  }
  std::optional<std::string> path;
};

}  // namespace quillon::testing
