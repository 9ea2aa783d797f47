// One sign-in: server, login and the saved password, kept scrambled.
#pragma once

#include "serialization/serializable.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>

namespace settings {

class account : public serializable
{
public:
    account() = default;
    explicit account(const QJsonObject& object);
    // Scrambles the clear password.
    account(QString server, QString login, const QString& password, int flag = 0);
    // Keeps already scrambled bytes as given.
    account(QString server, QString login, QByteArray password_data, int flag = 0);

    // "login", "password" (the scrambled bytes as Latin-1 text), "server";
    // a missing or mistyped member reads as empty.
    void read(const QJsonObject& object) override;
    QJsonObject write() const override;
    QString key() const override;
    // "login", "password", "server".
    QStringList diff(const serializable& other, const QString& path) const override;

    // The clear text; set_password scrambles it (see scramble).
    QString password() const;
    void set_password(const QString& password);
    const QByteArray& password_data() const { return password_bytes; }
    void set_password_data(const QByteArray& data) { password_bytes = data; }

    bool is_empty() const { return login.isEmpty(); }
    bool is_complete() const;
    // Same login and server; the password does not count, nor the server's scheme:
    // "https://host" and "host" name one account.
    static bool same_login(const account& a, const account& b);
    // The server text without a leading "http://" or "https://" (in any letter
    // case), as accounts are matched.
    static QString bare_server(const QString& server);

    // Login, scrambled password and server; the flag does not count.
    bool operator==(const account& other) const;
    bool operator!=(const account& other) const { return !(*this == other); }

    // "login@server"; the password never appears in a text form.
    QString to_string() const;

    // The clear bytes combined with the password key. A password of Latin-1
    // characters only is scrambled from its Latin-1 bytes, any other from its UTF-8
    // bytes; the stored form stays bytes, so files, IPC messages and exports keep
    // their shape and older builds still read every Latin-1 password.
    static QByteArray scramble(const QString& password);
    // Reads the clear bytes as UTF-8 only when they are strictly valid UTF-8 and give
    // a character above U+00FF; otherwise as Latin-1. A Latin-1 password whose bytes
    // happen to be such UTF-8 ("Ñ±" holds the bytes of "ѱ") reads back as that text.
    static QString unscramble(const QByteArray& data);
    // Whether the password reads back equal to itself once stored.
    static bool survives_scrambling(const QString& password);

    QString server;
    QString login;
    // Set by whoever made the account (1 for "user:password@host" lines); neither
    // written nor compared.
    int flag = 0;

private:
    QByteArray password_bytes;
};

} // namespace settings

Q_DECLARE_METATYPE(settings::account)
