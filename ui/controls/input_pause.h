// While the UI thread waits for background work it does not wait: it pauses
// the user's input and goes back to its event loop, and the work's follow-on
// ends the pause. Meanwhile the windows keep painting and their timers tick,
// but clicks, keys and the wheel are dropped (a close asked for is carried
// out when the last pause ends), and the mouse shows that the program is busy.
// Pauses nest; UI thread only.
#pragma once

namespace zentrova {

class InputPause {
 public:
  InputPause();
  ~InputPause();
  InputPause(const InputPause&) = delete;
  InputPause& operator=(const InputPause&) = delete;

  // Whether any pause is in force.
  static bool Active();
};

}  // namespace zentrova
