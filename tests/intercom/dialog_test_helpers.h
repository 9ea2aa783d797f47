// Shared pieces of the play-audio dialog tests: the intercom list, the boxes the
// dialog shows, sessions handed out by the test server's rules, sleepers that hold
// a dialect's pauses.
#pragma once

#include "core/utils/sleeper.h"
#include "db/servers.h"
#include "intercom/VPlayAudioDialog.h"
#include "support/dialog_scope.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <atomic>
#include <mutex>

namespace dialogtest {

// One box the dialog showed: its title, text, whether the dialog was enabled while
// it was open, and its width as shown (0: not a box the dialog made itself).
struct box {
    QString title;
    QString text;
    bool dialog_enabled = true;
    int width = 0;
};

// Answers every message box with OK and records it; a box the dialog made itself is
// shown for a moment first, as it would be, to take its width.
class boxes
{
public:
    boxes()
        : scope(runners())
    {
    }
    QList<box> shown;
    QStringList paths; // answers of the open-file dialog, first first ("" cancels)
    QStringList captions;

private:
    widgets::dialog_runners runners()
    {
        widgets::dialog_runners r;
        r.message = [this](QWidget* parent, QMessageBox::Icon, const QString& title, const QString& text,
                           QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            shown.append(box{title, text, !parent || parent->isEnabled()});
            return QMessageBox::Ok;
        };
        r.box = [this](QMessageBox* made) {
            QWidget* parent = made->parentWidget();
            made->show();
            shown.append(box{made->windowTitle(), made->text(), !parent || parent->isEnabled(), made->width()});
            made->hide();
            return int(QMessageBox::Ok);
        };
        r.open_path = [this](QWidget*, const QString& caption, const QString&, const QString&) {
            captions << caption;
            return paths.isEmpty() ? QString() : paths.takeFirst();
        };
        return r;
    }
    testsupport::dialog_scope scope;
};

// The main server (plain HTTP, signed in as the main server of the registry) and
// the outside intercom service (HTTPS, its certificate trusted while they run).
class servers
{
public:
    // False with error set when one of them does not start.
    bool start(QString& error)
    {
        if (!api.start()) {
            error = api.error_text();
            return false;
        }
        if (!db::servers::instance()->add(QString(), api.address(), QStringLiteral("op"), QStringLiteral("p&ss w+rd%"),
                                          error, {}, {}, 5000)
            || !testsupport::make_self_signed_certificate(dir.path(), certificate, &error))
            return false;
        if (!service.start_tls(certificate)) {
            error = service.error_text();
            return false;
        }
        original = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = original;
        trusting.addCaCertificates(QSslCertificate::fromPath(certificate.cert));
        QSslConfiguration::setDefaultConfiguration(trusting);
        return true;
    }
    ~servers() { QSslConfiguration::setDefaultConfiguration(original); }

    // Forgets the requests, raw connections and the service's rules.
    bool clear() { return api.clear_requests() && api.clear_raw() && service.reset(); }

    SputnikIntercom::service outside() const { return SputnikIntercom::service{service.base_url().toString(), false}; }

    testsupport::temp_dir dir;
    testsupport::test_server api;
    testsupport::tls_files certificate;
    testsupport::test_server service;
    QSslConfiguration original = QSslConfiguration::defaultConfiguration();
};

// The requests of the server to the path (any letter case), oldest first.
inline QList<testsupport::logged_request> requests_to(testsupport::test_server& server, const QString& path)
{
    QList<testsupport::logged_request> found;
    for (const testsupport::logged_request& r : server.requests()) {
        if (r.path.compare(path, Qt::CaseInsensitive) == 0)
            found << r;
    }
    return found;
}

// 16-bit little-endian PCM of a saw tone.
inline QByteArray tone(int samples)
{
    QByteArray out(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(static_cast<qint16>((i % 40) * 300 - 6000), out.data() + 2 * i);
    return out;
}

inline QJsonObject camera(int id, const QString& name, const QString& serial = QString(),
                          const QString& token = QString())
{
    QJsonArray devices;
    if (!serial.isEmpty() || !token.isEmpty())
        devices.append(QJsonObject{{"SerialNumber", serial}, {"Token", token}, {"Name", QString(QStringLiteral("device ") + name)}});
    return QJsonObject{{"Name", name}, {"CameraID", id}, {"Devices", devices}};
}

inline QJsonObject session(int id, int camera, const QString& type, int port)
{
    return QJsonObject{{"ID", id},          {"IP", "127.0.0.1"}, {"Port", port},
                       {"Login", "door"},   {"Password", "7mX"}, {"IntercomType", type},
                       {"CameraIDList", QJsonArray{camera}}};
}

// The next `count` session requests get these sessions.
inline bool sessions_rule(testsupport::test_server& server, const QJsonArray& sessions, int count = 1)
{
    return server.add_rule(testsupport::rule("/api/openintercomaudiosessions")
                               .count(count)
                               .body(QJsonDocument(QJsonObject{{"Sessions", sessions}}).toJson()));
}

inline void check(VPlayAudioDialog& dialog, const QStringList& names)
{
    auto* list = dialog.findChild<QListWidget*>("list");
    for (int i = 0; i < list->count(); ++i) {
        if (names.contains(list->item(i)->text()))
            list->item(i)->setCheckState(Qt::Checked);
    }
}

inline bool idle(VPlayAudioDialog& dialog)
{
    auto* file_btn = dialog.findChild<QPushButton*>("file_btn");
    auto* mic_btn = dialog.findChild<QPushButton*>("mic_btn");
    return VPlayAudioDialog::playAudioThreads().isEmpty() && VPlayAudioDialog::sputnikThreads().isEmpty()
           && file_btn->text() == QStringLiteral("Файл") && mic_btn->text() == QStringLiteral("Микрофон")
           && !file_btn->isChecked() && file_btn->isEnabled() && mic_btn->isEnabled();
}

// Pauses that return at once, except those of `held_us` (one dialect's pace), which
// wait while `hold` is set (or until a stop request).
class holding_sleeper final : public utils::sleeper
{
public:
    bool sleep_us(qint64 microseconds, const std::atomic_bool* stop) override
    {
        if (microseconds == held_us) {
            while (hold && !(stop && stop->load()))
                QThread::msleep(5);
        }
        std::lock_guard<std::mutex> guard(mutex);
        asked.append(microseconds);
        return !(stop && stop->load());
    }
    QList<qint64> pauses()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return asked;
    }
    std::atomic_bool hold{false};
    qint64 held_us = -1;

private:
    std::mutex mutex;
    QList<qint64> asked;
};

} // namespace dialogtest
