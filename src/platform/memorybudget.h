#pragma once

#include <QtGlobal>

namespace qf::memory {

// Bytes this process can still take without the machine starting to fail:
// the smaller of the memory the kernel reports available and the headroom
// left under the address-space limit. -1 when neither can be read.
qint64 availableBytes();

// Whether `bytes` more can be allocated with a margin left for everything
// else (the display, other programs, the allocator's own slack). Commands
// whose result grows with what the user types ask this before they build
// it, so that a result too large is refused instead of ending the program.
bool canAllocate(qint64 bytes);

// Asks the kernel to back [data, data + bytes) now, in large pages where it
// can, before a buffer of megabytes is first written: on some machines,
// virtual ones above all, taking its pages one fault at a time costs more
// than filling it. Only a hint; where the kernel declines, nothing changes.
void prepareToFill(void *data, qint64 bytes);

// For tests: pretend `bytes` are available; a negative value measures again.
void setAvailableBytesForTesting(qint64 bytes);

} // namespace qf::memory
