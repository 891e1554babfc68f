#pragma once

#include <QtGlobal>

namespace qf {

// Where long work says how far it has got, so the window can show a busy
// cursor and, past about half a second, a progress bar, and repaint
// meanwhile. The work calls advance() now and then from its own loop; an
// implementation may repaint the window there but never runs user input, so
// nothing changes the text under the work.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;

    // done of total units (any unit; total > 0). Cheap enough to call for
    // every few thousand characters.
    virtual void advance(qint64 done, qint64 total) = 0;
};

} // namespace qf
