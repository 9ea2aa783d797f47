#include "storage/entry_change.h"

namespace storage {

QString entry_change::description() const
{
    QString what;
    switch (kind) {
    case added: what = QStringLiteral("добавление"); break;
    case edited: what = QStringLiteral("редактирование"); break;
    case removed: what = QStringLiteral("удаление"); break;
    default: what = QStringLiteral("неизвестно"); break;
    }
    return QStringLiteral("%1 %2").arg(what, key.to_display_string());
}

} // namespace storage
