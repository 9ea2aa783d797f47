// Bodies packed with gzip, as a server that packs its answers sends them: with
// "Content-Encoding: gzip", whatever the client asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace testserver {

// The text as one gzip member.
std::string gzip_text(const std::string& text);

// The generated body of a size (generated_byte) as one gzip member, made without
// holding the body itself; made once per size and kept, since a body of gigabytes
// takes seconds to pack.
std::shared_ptr<const std::string> gzip_generated(uint64_t size);

} // namespace testserver
