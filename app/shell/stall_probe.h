// For the benchmarks: with VESH_STALL_PROBE set, a timer on the main thread
// notices every turn of the event loop that comes late and logs by how much,
// so a script can read the longest stall of each phase from the log.
#pragma once

class QObject;

namespace vesh::shell {

// Does nothing unless the environment asks for it.
void startStallProbeIfAsked(QObject* parent);

}  // namespace vesh::shell
