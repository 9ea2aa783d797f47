#include "core/utils/scrambling.h"

namespace utils {

QByteArray xor_bytes(const QByteArray& data, const QByteArray& key)
{
    if (data.isEmpty() || key.isEmpty())
        return {};
    QByteArray result(data.size(), Qt::Uninitialized);
    const int key_size = key.size();
    for (int i = 0; i < data.size(); ++i)
        result[i] = static_cast<char>(data.at(i) ^ key.at(i % key_size));
    return result;
}

} // namespace utils
