// Fuzzes accounts as text and as IPC messages: the lines of the users import (and of
// a pasted connection text) read into accounts, exported and read back, the import
// stored by the settings manager in the user file, and the frames of the local
// socket between launcher and application with the account they carry.
#include "app/ipc/ipc_base.h"
#include "settings/account.h"
#include "settings/account_text.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "settings/settings_file.h"
#include "settings/user_settings_file.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QIODevice>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The larger imports are read but not stored: the store writes the user file with
// an element of settings per account on every run.
constexpr int max_stored_accounts = 64;

QPair<QString, QString> identity(const settings::account& a)
{
    return {a.login, a.server.toCaseFolded()};
}

// Reads lines as the users import does, with every callback: each line is taken
// once, by one of them, and every account given is complete and new.
QList<settings::account> read_lines(const QStringList& lines)
{
    int invalid = 0;
    int duplicate = 0;
    int comments = 0;
    int added = 0;
    const QList<settings::account> accounts = utils::parse_accounts(
        lines, [&](const QString&) { return ++invalid > 0; }, [&](const settings::account&) { return ++duplicate > 0; },
        [&](const QString&) { ++comments; }, [&](const settings::account&) { ++added; });
    if (invalid + duplicate + comments + added != lines.size() || added != accounts.size())
        abort();
    QSet<QPair<QString, QString>> seen;
    for (const settings::account& a : accounts) {
        if (!a.is_complete() || seen.contains(identity(a)))
            abort();
        seen.insert(identity(a));
    }
    return accounts;
}

// The export of accounts reads back as the same accounts: the same logins and
// scrambled passwords, the servers' host names in lower case. Left out: a server
// holding "@", which only a "user:password@host" line can give (its host is all
// behind the first "@"); an export line ends at the last "@" before its server, so
// such a server reads back as part of the login.
void export_and_read_back(const QList<settings::account>& read)
{
    QList<settings::account> accounts;
    for (const settings::account& a : read) {
        if (!a.server.contains(QLatin1Char('@')))
            accounts << a;
    }
    const QString text = utils::export_accounts(accounts);
    const QList<settings::account> again = read_lines(text.split(QLatin1Char('\n')));
    if (again.size() != accounts.size())
        abort();
    QHash<QPair<QString, QString>, QByteArray> passwords;
    for (const settings::account& a : again)
        passwords.insert({a.login, a.server}, a.password_data());
    for (const settings::account& a : accounts) {
        const auto found = passwords.constFind({a.login, a.server.toLower()});
        if (found == passwords.constEnd() || found.value() != a.password_data())
            abort();
    }
}

// The import as the users page completes it: the accounts added to the user file of
// a settings manager, which then holds each of them.
void store(const QList<settings::account>& accounts)
{
    static const QString dir = [] {
        const QString scratch = fuzz::scratch_folder("fuzz_account_text");
        qputenv("HOME", scratch.toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(scratch).filePath(QStringLiteral("xdg")).toUtf8());
        return scratch;
    }();
    for (const QString& name : {QStringLiteral("velunar.app.json"), QStringLiteral("velunar.user.json")}) {
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("{\"version\": 3}") < 0)
            abort();
    }
    settings::manager::locations where;
    where.app_dir = dir;
    where.config_dir = dir;
    where.config_dirs = QStringList{dir};
    settings::manager manager(where);
    if (!manager.load(settings::load_callbacks()))
        abort();
    if (manager.size_with_accounts(accounts) > settings::max_settings_file_size)
        return;
    const QJsonArray elements = settings::manager::account_elements(accounts);
    if (!manager.add_accounts(accounts, elements))
        abort();
    const QList<settings::account> stored = settings::read_stored_accounts(manager.user_file_path());
    for (const settings::account& a : accounts) {
        if (!stored.contains(a))
            abort();
    }
}

// A socket's receiving end: what has arrived so far, read from the front.
class arrivals : public QIODevice
{
public:
    arrivals() { open(QIODevice::ReadOnly); }
    void arrive(const QByteArray& bytes) { pending += bytes; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const int n = static_cast<int>(qMin<qint64>(max, pending.size()));
        if (n > 0) {
            memcpy(data, pending.constData(), static_cast<size_t>(n));
            pending.remove(0, n);
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray pending;
};

class frames : public utils::ipc::ipc_base
{
public:
    using ipc_base::read_messages;
};

// Frames as the launcher and the application read them from their socket, the bytes
// arriving in chunks of the given size: each message's account survives being sent
// on, and each message framed again reads back the same.
void read_frames(const QByteArray& stream, int chunk)
{
    arrivals device;
    qint32 pending_size = 0;
    const auto handle = [](const QJsonObject& message) {
        const settings::account held(message.value(QStringLiteral("account")).toObject());
        if (settings::account(held.write()) != held)
            abort();
        arrivals again;
        again.arrive(utils::ipc::ipc_base::write_message(message));
        qint32 again_pending = 0;
        int count = 0;
        if (!frames::read_messages(&again, again_pending, "", [&](const QJsonObject& read) {
                if (read != message)
                    abort();
                ++count;
            }) || count != 1)
            abort();
    };
    for (int i = 0; i < stream.size(); i += chunk) {
        device.arrive(stream.mid(i, chunk));
        if (!frames::read_messages(&device, pending_size, "", handle))
            return;
        if (pending_size < 0 || pending_size > utils::ipc::ipc_base::max_body_size)
            abort();
    }
}

} // namespace

// Byte 0 picks the way in: 0 the users import (lines split at "\n", as the import
// dialog's text), 1 the same then stored in a user file, 2 a pasted connection text
// (lines split at runs of "\r" and "\n"), 3 IPC frames arriving in chunks of 1 to 64
// bytes (byte 1; 0 for all at once). The rest is UTF-8 text or the frames' bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensure_application<QCoreApplication>("fuzz_account_text");
    fuzz::quiet_journal();
    fuzz::silence_qt_messages();
    if (size < 2)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 4) {
    case 0:
        export_and_read_back(read_lines(QString::fromUtf8(bytes).split(QLatin1Char('\n'))));
        break;
    case 1: {
        const QList<settings::account> accounts = read_lines(QString::fromUtf8(bytes).split(QLatin1Char('\n')));
        if (accounts.size() <= max_stored_accounts)
            store(accounts);
        break;
    }
    case 2: {
        static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
        export_and_read_back(read_lines(QString::fromUtf8(bytes).split(breaks, Qt::SkipEmptyParts)));
        break;
    }
    default: {
        const int chunk = static_cast<unsigned char>(bytes.at(0)) % 65;
        const QByteArray stream = bytes.mid(1);
        read_frames(stream, chunk == 0 ? qMax(1, stream.size()) : chunk);
        break;
    }
    }
    return 0;
}
