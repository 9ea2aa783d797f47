// An extra server of the user settings with the account used there.
#pragma once

#include "settings/account.h"

namespace settings {

class server : public serializable
{
public:
    server() = default;
    server(QString guid, settings::account account, QString name);

    // "guid" and "name" read as empty when missing; "account" only when it is an object.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QString key() const override;
    // "ident" for another guid, then the account's entries under "account/";
    // the name is not reported.
    QStringList diff(const serializable& other, const QString& path) const override;

    QString guid;
    settings::account account;
    QString name;
};

} // namespace settings
