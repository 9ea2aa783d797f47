#include "support/large_account.h"

#include "support/test_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace testsupport {

namespace {

constexpr int group_size = 100;

QJsonObject camera_entry(int id, const std::function<QString(int)>& camera_name)
{
    return QJsonObject{{"CameraID", id},
                       {"Name", camera_name ? camera_name(id) : QStringLiteral("Камера %1").arg(id)},
                       {"Quota", 604800},
                       {"PTZ", id % 50 == 0 ? 1 : 0},
                       {"Sound", id % 3 == 0 ? 1 : 0},
                       {"IsIntercom", 0},
                       {"IsScreenRecord", 0},
                       {"IsSpeakerCamera", 0},
                       {"Devices", QJsonArray()},
                       {"Analytics", QJsonObject()},
                       {"AccountObjectName", QStringLiteral("Объект %1").arg((id - 1) / group_size + 1)},
                       {"Address", QStringLiteral("ул. Промышленная, д. %1").arg(id)}};
}

} // namespace

QString mixed_script_name(int id, int length)
{
    static const QStringList pieces{
        QStringLiteral("Склад северный "),
        QStringLiteral("מצלמה בכניסה "),
        QStringLiteral("كاميرا المدخل "),
        QStringLiteral("\u202Eобратно\u202C "),
        QStringLiteral("\u202Dltr\u202C\u2067עברית\u2069 "),
        QStringLiteral("зе\u200Bро\u200Cши\u200Dрина\uFEFF "),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "),
        QStringLiteral("\U0001F1F7\U0001F1FA\U0001F1EE\U0001F1F1 "),
        QStringLiteral("\U0001F44D\U0001F3FD\U0001F9D1\u200D\U0001F692 "),
        QStringLiteral("a\u0301\u0302\u0303\u0304\u0305 и\u0306\u0318\u0323 "),
        QStringLiteral("ل\u0651\u064E\u0670 ש\u05BC\u05C1\u05B8 "),
    };
    QString name = QStringLiteral("Камера %1 ").arg(id);
    for (int i = id; name.size() < length; ++i)
        name += pieces.at(i % pieces.size());
    name.truncate(length);
    // A surrogate pair stays whole.
    if (name.at(name.size() - 1).isHighSurrogate())
        name.chop(1);
    return name;
}

bool write_large_account(const temp_dir& dir, int cameras, int events, QString* error,
                         const std::function<QString(int)>& camera_name)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || !dir.write(name, file.readAll()))
            return fail(QStringLiteral("%1 not copied").arg(name));
    }
    QJsonArray camera_list;
    QJsonArray every_id;
    QJsonArray groups;
    QJsonArray group_ids;
    for (int id = 1; id <= cameras; ++id) {
        camera_list.append(camera_entry(id, camera_name));
        every_id.append(id);
        group_ids.append(id);
        if (group_ids.size() == group_size || id == cameras) {
            const int number = (id - 1) / group_size + 1;
            groups.append(QJsonObject{{"ID", number},
                                      {"ParentID", 0},
                                      {"Name", QStringLiteral("Группа %1").arg(number)},
                                      {"CameraIDList", group_ids}});
            group_ids = QJsonArray();
        }
    }
    const QJsonArray subjects{QJsonObject{{"ID", 100}, {"Name", QStringLiteral("Тревога")}, {"CameraIDs", every_id}},
                              QJsonObject{{"ID", 126}, {"Name", QStringLiteral("Движение")}, {"CameraIDs", every_id}}};
    QJsonArray event_list;
    const qint64 last = QDateTime::currentSecsSinceEpoch() - 60;
    for (int id = 1; id <= events; ++id) {
        const qint64 time = last - qint64(events - id) * 60;
        event_list.append(QJsonObject{{"ID", id},
                                      {"CameraID", cameras > 0 ? (id - 1) % cameras + 1 : 0},
                                      {"EventSubjectID", 100},
                                      {"CTS", double(time)},
                                      {"Time", double(time)},
                                      {"Name", QStringLiteral("Событие %1").arg(id)}});
    }
    const bool written = dir.write(QStringLiteral("cameras.json"), QJsonDocument(camera_list).toJson())
        && dir.write(QStringLiteral("groups.json"), QJsonDocument(groups).toJson())
        && dir.write(QStringLiteral("devices.json"), QByteArrayLiteral("[]"))
        && dir.write(QStringLiteral("unavailable_cameras.json"), QByteArrayLiteral("[]"))
        && dir.write(QStringLiteral("event_subjects.json"), QJsonDocument(subjects).toJson())
        && dir.write(QStringLiteral("events.json"), QJsonDocument(event_list).toJson());
    return written || fail(QStringLiteral("fixtures not written"));
}

} // namespace testsupport
