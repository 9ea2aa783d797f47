// Process-wide state of the views: whether the user is editing them.
#pragma once

#include <atomic>

namespace common {

class application
{
public:
    static application* instance();
    virtual ~application() = default;

    bool edit_mode() const;
    void set_edit_mode(bool value);

private:
    application() = default;
    std::atomic<bool> m_edit_mode{false};
};

} // namespace common
