// A connection to an X display, for the library's X11 backends (input capture, display
// bounds). X errors caused by the connection's own requests are kept for the caller instead
// of ending the process, and a broken connection is noticed instead of ending the process.
// Other connections of the process keep the X error handling they had.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/result.h"

struct _XDisplay;

namespace quillon {

class X11Display {
 public:
  // Opens the display `name`, or the one that DISPLAY names when `name` is absent. Fails
  // with a sentence that names the display (or says that DISPLAY is not set).
  static Result<X11Display> open(const std::optional<std::string>& name);

  X11Display(X11Display&& other) noexcept;
  X11Display& operator=(X11Display&& other) noexcept;
  ~X11Display();

  _XDisplay* get() const;
  // The display's name, for messages.
  const std::string& name() const;
  // True once the connection broke; every later request on it is in vain.
  bool lost() const;
  // The code of the last X error caused by this connection's requests since the previous
  // call, 0 when there was none. Call after XSync.
  int take_error();

  struct State;  // opaque: defined by the implementation

 private:
  explicit X11Display(std::unique_ptr<State> state);
  void close();

  std::unique_ptr<State> state_;
};

}  // namespace quillon
