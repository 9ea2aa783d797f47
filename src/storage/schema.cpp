#include "storage/schema.h"

namespace common {

storage::entry_key schema::key() const
{
    // Plan numbers are never negative; the key keeps the 32-bit pattern.
    return {server, storage::plan, static_cast<quint32>(id)};
}

bool schema::operator==(const schema& other) const
{
    return id == other.id && name == other.name && parent_id == other.parent_id && server == other.server
           && url == other.url;
}

void register_schema_meta_type()
{
    qRegisterMetaType<schema>("common::schema");
}

} // namespace common
