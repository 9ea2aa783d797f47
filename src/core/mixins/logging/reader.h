// Base of objects that watch the journal live once registered with it.
#pragma once

#include "core/mixins/logging/rw_base.h"

namespace logs {
struct record;
}

namespace mixins::logging {

class reader : public rw_base
{
public:
    using rw_base::rw_base;
    ~reader() override = default;

    // The journal was cleared.
    virtual void cleared();
    // Called on the adding thread with the journal's lock held: must not call
    // back into the journal synchronously.
    virtual void record_added(const logs::record& r) = 0;
    // The same call as record_added (same thread, same lock held), handed a copy
    // of the stored record that the reader may keep by moving it: the journal made
    // the copy on the adding thread before taking its lock, so keeping it costs
    // the locked section no reference counting. By default calls record_added.
    virtual void take_added(logs::record&& r);
    // A held record changed: its repeat count grew or its lines were replaced.
    virtual void record_updated(const logs::record& r) = 0;
};

} // namespace mixins::logging
