#pragma once
// For fuzz harnesses: what the harness's own code logs (logging() in this image) is formatted, then
// dropped in place of the bridge, which would look for its settings on every line. Plug-ins the
// harness loads keep their own sinks.

namespace velmora::comlog::test {

// From the first call on, for the rest of the process.
void dropLogLines();

}  // namespace velmora::comlog::test
