// Base of every record of the debug settings: a read-only flag and the record's
// parameters for the application-parameters window.
#pragma once

#include "core/mixins/settings/app_param.h"

namespace mixins {

class debug_settings : public settings::app_param
{
public:
    // Sets the flag: a record is read-only unless its class says otherwise.
    debug_settings();

    // Clears the flag of this record and of the records it holds. A record without
    // nested records clears only its own flag.
    virtual void clear_read_only();
    // With own_only, this record's flag; otherwise whether this record or any record
    // it holds is read-only. A record without nested records answers its own flag.
    virtual bool read_only(bool own_only) const;

    // The record's own flag, stored as "read_only" in its object. (The member cannot
    // bear the name of the question above.)
    bool read_only_flag;
};

} // namespace mixins
