// A damaged "displays" section of the user file: what the start and the sign-in keep of
// it, what they write back, and the file's original bytes kept before that write.
#include "manager_fixture.h"

#include "core/logs/journal.h"
#include "core/logs/record.h"
#include "settings/user_settings.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

using namespace manager_test;

namespace {

settings::account profiles_bob()
{
    return {QStringLiteral("b.example"), QStringLiteral("bob"), QStringLiteral("pw")};
}

QJsonObject profile_object(qint64 id, const QString& name)
{
    QJsonObject object{{"name", name}, {"assignments", QJsonArray()}, {"schedule", QJsonArray()}};
    if (id != 0)
        object.insert("id", double(id));
    return object;
}

// The account's profiles as the user file holds them now.
QJsonArray stored_profiles(const folders& f)
{
    const QJsonArray accounts = read_object(f.user_file()).value("accounts").toArray();
    return accounts.at(0).toObject().value("displays").toObject().value("profiles").toArray();
}

QStringList warnings_since(qint64 since, const QString& function)
{
    QStringList texts;
    for (const logs::record& r : core_records(since, function)) {
        if (r.level == logs::message_level::warning && r.lines.join('\n').contains("rofile"))
            texts << r.lines.join('\n');
    }
    return texts;
}

} // namespace

class manager_profiles_test : public QObject
{
    Q_OBJECT

private slots:
    // Elements that are no objects are left out with a warning naming their
    // positions, a profile without an id gets one of its own (id 0 is "no
    // profile"), and the file's bytes as they were are kept aside before the first
    // rewrite; a sound section keeps no copy.
    void damaged_profiles_section_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("damaged") << true;
        QTest::newRow("sound") << false;
    }

    void damaged_profiles_section()
    {
        QFETCH(bool, damaged);
        folders f;
        QJsonObject element = account_element(profiles_bob());
        QJsonArray profiles{profile_object(1700000000001, "Днём")};
        if (damaged) {
            profiles.append(5);
            profiles.append(profile_object(0, "Без номера"));
            profiles.append("ночь");
            profiles.append(QJsonValue::Null);
        }
        profiles.append(profile_object(1700000000002, "Ночью"));
        element.insert("displays", QJsonObject{{"profiles", profiles}});
        QJsonObject file = user_file_of({profiles_bob()});
        file.insert("accounts", QJsonArray{element});
        const QByteArray original = QJsonDocument(file).toJson();
        QVERIFY(QDir().mkpath(f.config_dir()));
        QVERIFY(write_bytes(f.user_file(), original));

        const qint64 since = testsupport::last_journal_id();
        std::unique_ptr<settings::manager> m = f.loaded();
        // The sign-in makes the account current again and writes the file.
        m->set_current_account(profiles_bob());

        const QStringList copies = f.config_files("velunar.user.json.damaged-");
        QCOMPARE(copies.size(), damaged ? 1 : 0);
        QJsonArray stored = stored_profiles(f);
        QStringList names;
        for (const QJsonValue& v : stored) {
            QVERIFY(v.isObject());
            QVERIFY2(v.toObject().value("id").toDouble() != 0, qPrintable(v.toObject().value("name").toString()));
            names << v.toObject().value("name").toString();
        }
        if (!damaged) {
            QCOMPARE(names, (QStringList{"Днём", "Ночью"}));
            QVERIFY(warnings_since(since, "read").isEmpty());
            return;
        }
        QCOMPARE(names, (QStringList{"Днём", "Без номера", "Ночью"}));
        QVERIFY(stored.at(1).toObject().value("id").toDouble() > 1700000000002.0);
        QCOMPARE(read_bytes(QDir(f.config_dir()).filePath(copies.first())), original);
        const QStringList said = warnings_since(since, "read");
        QVERIFY2(said.contains(
                     "Display profiles: elements at positions 2, 4, 5 of \"profiles\" are not objects and are left out"),
                 qPrintable(said.join('\n')));
        QVERIFY2(said.contains("Display profiles: profiles at positions 3 of \"profiles\" have no id and get new ones"),
                 qPrintable(said.join('\n')));
        QCOMPARE(warnings_since(since, "keep_damaged_original").size(), 1);

        // The repaired file reads back as it was written, and keeps no further copy.
        const QJsonArray repaired = stored_profiles(f);
        m = f.loaded();
        m->set_current_account(profiles_bob());
        QCOMPARE(stored_profiles(f), repaired);
        QCOMPARE(f.config_files("velunar.user.json.damaged-").size(), 1);
    }
};

VELUNAR_TEST(manager_profiles_test)
#include "test_manager_profiles.moc"
