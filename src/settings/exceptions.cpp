#include "settings/exceptions.h"

namespace settings::exceptions {

config_exception::config_exception(int f)
    : file(f)
{
}

const char* config_exception::what() const noexcept
{
    return "settings file error";
}

file_error::file_error(int f, bool bad)
    : config_exception(f)
    , m_bad_content(bad)
{
}

const char* file_error::what() const noexcept
{
    return m_bad_content ? "settings file has bad content" : "settings file cannot be read";
}

missing_config::missing_config(int f)
    : config_exception(f)
{
}

const char* missing_config::what() const noexcept
{
    return "settings file is missing";
}

future_version::future_version(int f, int v)
    : config_exception(f)
    , version(v)
{
}

const char* future_version::what() const noexcept
{
    return "settings file has a newer format";
}

} // namespace settings::exceptions
