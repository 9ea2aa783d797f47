#include "pages_fixture.h"

#include "settings/manager.h"
#include "support/json_paths.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

namespace pagestest {

bool load_app_file(const QJsonObject& keys)
{
    QJsonObject app{{QStringLiteral("version"), 3},
                    {QStringLiteral("updates"), QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:1/update")},
                                                            {QStringLiteral("enabled"), false}}}};
    for (auto it = keys.begin(); it != keys.end(); ++it)
        app.insert(it.key(), it.value());
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QJsonDocument(app).toJson());
    file.close();
    settings::manager* manager = settings::manager::instance();
    const settings::account account = manager->current_account();
    if (!manager->load({}))
        return false;
    manager->set_current_account(account);
    return true;
}

settings::user_settings record_with(const QString& path, const QJsonValue& value)
{
    settings::user_settings record;
    record.read(testsupport::with_value(settings::user_settings().write(), path, value));
    return record;
}

QStringList tree_rows(const QAbstractItemModel* model, const QModelIndex& parent, const QString& indent)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        rows << indent + index.data().toString().trimmed();
        rows << tree_rows(model, index, indent + QStringLiteral("  "));
    }
    return rows;
}

} // namespace pagestest
