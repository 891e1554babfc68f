#pragma once

#include "platform/progress.h"

#include <memory>

namespace qf {

// Where a long command shows that it is at work: a busy cursor from begin()
// until the returned sink goes (however the command ends), and the progress
// it reports through that sink.
class LongWork
{
public:
    virtual ~LongWork() = default;

    [[nodiscard]] virtual std::unique_ptr<ProgressSink> begin() = 0;
};

} // namespace qf
