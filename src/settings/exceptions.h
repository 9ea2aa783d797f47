// Exceptions of the settings loading, told apart by type and fields.
#pragma once

#include <exception>

namespace settings::exceptions {

// file: 0 the application settings file, 1 the user settings file.
class config_exception : public std::exception
{
public:
    explicit config_exception(int file);
    const char* what() const noexcept override;
    int file;
};

// The file exists but cannot be read (bad_content false), or it is not a JSON object
// with a numeric "version" (bad_content true).
class file_error : public config_exception
{
public:
    file_error(int file, bool bad_content);
    bool bad_content() const { return m_bad_content; }
    const char* what() const noexcept override;

private:
    bool m_bad_content;
};

// The file does not exist.
class missing_config : public config_exception
{
public:
    explicit missing_config(int file);
    const char* what() const noexcept override;
};

// The file has a format version newer than this program knows.
class future_version : public config_exception
{
public:
    future_version(int file, int version);
    const char* what() const noexcept override;
    int version;
};

} // namespace settings::exceptions
