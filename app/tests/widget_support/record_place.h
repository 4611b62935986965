// Where a simulated keyboard's own key record puts its key on a drawn keyboard: the centre the
// record gives (bytes 4 to 7, in the drawn keyboard's layout units), in the view's coordinates.
// A test presses there to reach the key that the keyboard numbers `index`, whatever code the
// page gave the key it draws there.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <cmath>
#include <cstdint>
#include <optional>

#include "screens/keyboard/keyboard_view.h"
#include "sim_support/sim_fixture.h"

namespace quillon::testing {

inline std::optional<QPoint> placeOfRecord(const screens::KeyboardView& view, size_t keyboard,
                                           uint8_t index) {
  const auto record = SimLibrary::get().record(keyboard, 0x10, index);
  if (!record || record->size() < 8 || (*record)[0] != 1) {
    ADD_FAILURE() << "key record " << int{index} << " is no valid key";
    return std::nullopt;
  }
  const double x = (*record)[4] | (*record)[5] << 8;
  const double y = (*record)[6] | (*record)[7] << 8;
  const QRectF board = view.board();
  return QPoint(static_cast<int>(std::lround((x - board.left()) * view.scale())),
                static_cast<int>(std::lround((y - board.top()) * view.scale())));
}

}  // namespace quillon::testing
