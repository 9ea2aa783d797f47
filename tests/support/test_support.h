// Helpers shared by the tests.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace logs {
struct record;
}

namespace testsupport {

// How long a test waits for a process it started (the executable under test, a child
// program, the test server, a helper tool) to start, report or end. Every such wait
// returns as soon as the process is done; the bound only ends a hung one, and is long
// enough for a two-core machine loaded several times over.
constexpr int process_deadline_ms = 180000;

// How long a test waits for something that should come within the test process: a
// signal, a reply of the test server, a thread's end after stop, a condition polled by
// QTRY_*. Every such wait returns as soon as it holds; the bound only ends a test
// whose event never comes. Where a test checks that something is prompt, the bound
// comes from the code's own injected clock or limit, not from this wait.
constexpr int event_deadline_ms = 30000;

// Id of the newest record of the process journal (0 when it holds none).
qint64 last_journal_id();
// Writes a record of its own, so that the records that follow are not folded into
// earlier equal ones, and returns its id.
qint64 journal_mark();
// Records of the process journal in the category newer than the given id.
QList<logs::record> journal_records_since(qint64 id, int category);

// QLocale::setDefault(Russian, Russia): decimal comma, U+00A0 group separator.
void use_russian_locale();

// A local socket name that no other test, run or program uses (the program's own
// socket stays untouched): a prefix, the process id and a counter.
QString unique_socket_name();

// A loopback port nobody listens on (bound, then closed again): connects to it are
// refused. 0 when no port could be bound.
quint16 closed_port();

// The process's resident memory in kB (VmRSS), after the kernel's peak of it (VmHWM)
// has been set back to it; 0 when either cannot be done.
qint64 reset_peak_resident_kb();
// The process's peak resident memory in kB since the last reset (VmHWM); 0 when unknown.
qint64 peak_resident_kb();

// Points HOME and the XDG configuration, data and cache folders of this process at a
// fresh folder removed when the process ends, so that the program's singletons (the
// settings manager above all, and the download folder) touch no real user file. Call
// it before the first singleton is created; later calls return the same folder.
QString isolate_user_folders();

// A fresh directory that is removed with the object.
class temp_dir
{
public:
    temp_dir();
    bool is_valid() const;
    QString path() const;
    // path + "/" + name
    QString file(const QString& name) const;
    // Writes bytes to path + "/" + name, creating parent folders.
    bool write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir;
};

// While it lives, local time is that of the zone (e.g. "Europe/Berlin"); the former
// zone comes back with its destruction.
class local_time_zone
{
public:
    explicit local_time_zone(const QByteArray& zone);
    ~local_time_zone();
    local_time_zone(const local_time_zone&) = delete;
    local_time_zone& operator=(const local_time_zone&) = delete;

private:
    QByteArray former;
    bool had_former = false;
};

// While it lives, files of this process cannot grow past `bytes` (writes beyond fail
// as on a full disk); the former limit comes back with its destruction.
class file_size_limit
{
public:
    explicit file_size_limit(qint64 bytes);
    ~file_size_limit();
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    unsigned long long former_soft = 0;
    void (*former_handler)(int) = nullptr;
};

// While it lives, a small tmpfs of `bytes` (read-only with read_only) is mounted on
// the folder `path`, in a mount namespace of the calling thread that nothing outside
// it sees; a full disk and a read-only folder then fail as they do, also for root.
// Mounting needs the right to (root, outside a container that forbids it): without
// it `mounted` is false and `why_not` says why, for the test to skip.
class small_tmpfs
{
public:
    small_tmpfs(const QString& path, qint64 bytes, bool read_only);
    ~small_tmpfs();
    small_tmpfs(const small_tmpfs&) = delete;
    small_tmpfs& operator=(const small_tmpfs&) = delete;

    bool mounted() const { return done; }
    QString why_not() const { return reason; }

private:
    QByteArray where;
    bool done = false;
    QString reason;
};

} // namespace testsupport

#include <functional>

class QObject;

namespace testsupport {

// Test classes register themselves so that one executable runs a group of them.
int register_test(const char* name, std::function<QObject*()> factory);
// Steps that must run before the test executable's QApplication exists (application
// attributes such as those of web views); register them from a static initialiser.
int register_before_application(std::function<void()> step);
void run_before_application();
// Runs every registered class (or only the one named by a first argument
// "--class=Name"); returns the number of failed classes.
int run_registered_tests(int argc, char** argv);

} // namespace testsupport

#define VELUNAR_TEST(Class)                                                                                            \
    static const int velunar_test_registration_##Class = testsupport::register_test(#Class, [] { return new Class; });
