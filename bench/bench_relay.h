// The local relay server a run benchmark measures against.
#pragma once

#include <cstdio>
#include <memory>

#include "relay_sim_fixture.h"

namespace zentrova::bench {

// relay-sim answering after `latencyMs`; nullptr (and why, on stderr) when it did not start.
inline std::unique_ptr<test_support::RelaySimProcess> StartRelay(long latencyMs) {
  test_support::RelaySimOptions options;
  options.latency_ms = static_cast<int>(latencyMs);
  auto relay = std::make_unique<test_support::RelaySimProcess>(options);
  if (relay->ok()) return relay;
  std::fprintf(stderr, "relay-sim did not start: %s\n", relay->error().c_str());
  return nullptr;
}

}  // namespace zentrova::bench
