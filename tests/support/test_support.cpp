#include "core/utils/local_time.h"
#include "support/test_support.h"

#include "core/logs/journal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QVector>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace testsupport {

qint64 last_journal_id()
{
    const auto last = logs::journal::instance()->last_records(1);
    return last.isEmpty() ? 0 : last.first().id;
}

qint64 journal_mark()
{
    static int marks = 0;
    return logs::journal::instance()->add(logs::message_level::debug, logs::category::core, QStringLiteral("test"),
                                          QString(), QStringLiteral("mark %1").arg(++marks), logs::flag::merge);
}

QList<logs::record> journal_records_since(qint64 id, int category)
{
    return logs::journal::instance()->records_by_category(category, id + 1, std::numeric_limits<qint64>::max(),
                                                           logs::message_level::trace);
}

void use_russian_locale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

QString unique_socket_name()
{
    static int counter = 0;
    return QStringLiteral("velunar-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

quint16 closed_port()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

namespace {

// A "Name:   123 kB" line of /proc/self/status, in kB; 0 when missing.
qint64 status_kb(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

qint64 reset_peak_resident_kb()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // "5" sets the peak resident set size back to the current one.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 0;
    clear.close();
    return status_kb("VmRSS");
}

qint64 peak_resident_kb()
{
    return status_kb("VmHWM");
}

QString isolate_user_folders()
{
    static const QTemporaryDir home(QDir::tempPath() + QStringLiteral("/velunar-home-XXXXXX"));
    static const bool pointed = [] {
        const QDir root(home.path());
        const QList<QPair<const char*, QString>> folders{{"HOME", root.path()},
                                                         {"XDG_CONFIG_HOME", root.filePath(QStringLiteral(".config"))},
                                                         {"XDG_DATA_HOME", root.filePath(QStringLiteral(".local/share"))},
                                                         {"XDG_CACHE_HOME", root.filePath(QStringLiteral(".cache"))}};
        for (const auto& folder : folders) {
            QDir().mkpath(folder.second);
            qputenv(folder.first, QFile::encodeName(folder.second));
        }
        return true;
    }();
    Q_UNUSED(pointed);
    return home.path();
}

temp_dir::temp_dir()
    : dir(QDir::tempPath() + QStringLiteral("/velunar-test-XXXXXX"))
{
}

bool temp_dir::is_valid() const
{
    return dir.isValid();
}

QString temp_dir::path() const
{
    return dir.path();
}

QString temp_dir::file(const QString& name) const
{
    return dir.filePath(name);
}

bool temp_dir::write(const QString& name, const QByteArray& bytes) const
{
    const QString target = file(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace testsupport

namespace testsupport {

namespace {

struct registration {
    const char* name;
    std::function<QObject*()> factory;
};

std::vector<registration>& registry()
{
    static std::vector<registration> tests;
    return tests;
}

std::vector<std::function<void()>>& early_steps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

int register_before_application(std::function<void()> step)
{
    early_steps().push_back(std::move(step));
    return static_cast<int>(early_steps().size());
}

void run_before_application()
{
    for (const std::function<void()>& step : early_steps())
        step();
}

int register_test(const char* name, std::function<QObject*()> factory)
{
    registry().push_back({name, std::move(factory)});
    return static_cast<int>(registry().size());
}

int run_registered_tests(int argc, char** argv)
{
    QString only;
    std::vector<char*> args(argv, argv + argc);
    if (args.size() > 1 && std::strncmp(args[1], "--class=", 8) == 0) {
        only = QString::fromUtf8(args[1] + 8);
        args.erase(args.begin() + 1);
    }
    int failed = 0;
    for (const registration& r : registry()) {
        if (!only.isEmpty() && only != QLatin1String(r.name))
            continue;
        std::unique_ptr<QObject> test(r.factory());
        if (QTest::qExec(test.get(), static_cast<int>(args.size()), args.data()) != 0)
            ++failed;
    }
    return failed;
}

local_time_zone::local_time_zone(const QByteArray& zone)
    : former(qgetenv("TZ"))
    , had_former(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
    utils::forget_local_offsets();
}

local_time_zone::~local_time_zone()
{
    if (had_former)
        qputenv("TZ", former);
    else
        qunsetenv("TZ");
    tzset();
    utils::forget_local_offsets();
}

file_size_limit::file_size_limit(qint64 bytes)
{
    // Past the limit the kernel sends SIGXFSZ, which would end the process.
    former_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    former_soft = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

small_tmpfs::small_tmpfs(const QString& path, qint64 bytes, bool read_only)
    : where(QFile::encodeName(path))
{
    QDir().mkpath(path);
    // One private namespace per thread, made once: the mounts of the tests stay in it.
    static thread_local bool own_namespace = false;
    if (!own_namespace) {
        if (unshare(CLONE_NEWNS) != 0) {
            reason = QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = QStringLiteral("mounts not private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        own_namespace = true;
    }
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(bytes);
    const unsigned long flags = read_only ? MS_RDONLY : 0;
    if (mount("tmpfs", where.constData(), "tmpfs", flags, options.constData()) != 0) {
        reason = QStringLiteral("no tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    done = true;
}

small_tmpfs::~small_tmpfs()
{
    if (done)
        umount2(where.constData(), MNT_DETACH);
}

file_size_limit::~file_size_limit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(former_soft);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, former_handler);
}

} // namespace testsupport
