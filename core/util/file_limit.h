// The limit on open descriptors. The application holds a connection for each
// hook that waits for an answer, and a stock desktop's soft limit of 1,024
// leaves room for a few hundred: it raises its soft limit to the hard one at
// start, as servers do. Programs it starts get the user's limit back, since
// select() fails on descriptors above 1,024 and some tools walk every
// descriptor up to the limit.
#pragma once

namespace vesh::file_limit {

// Raises the soft limit to the hard one, remembering the user's. Once, at
// start, before the limit is read for anything.
void raise();

// Between fork and exec: the user's soft limit again; nothing when raise()
// changed nothing. Async-signal-safe.
void restore_in_child() noexcept;

}  // namespace vesh::file_limit
