#include "layers/layer_check.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QtTest>

namespace {

void write_file(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

class test_layers : public QObject
{
    Q_OBJECT

private slots:
    // Every include of the program keeps to the layer table.
    void program_keeps_its_layers()
    {
        const QString src = QStringLiteral(VELUNAR_SOURCE_DIR "/src");
        const QStringList faults = layers::check_tree(src, src + QStringLiteral("/layers.txt"));
        if (!faults.isEmpty())
            qWarning().noquote() << faults.join(QLatin1Char('\n'));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 include faults").arg(faults.size())));
    }

    // The check itself, on a small tree: what it must report and what it must let pass.
    void check_reports_faults_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("files"); // "path|include|include..."
        QTest::addColumn<QStringList>("expected");

        const QString table = QStringLiteral("low  base+util record\nhigh settings\n");
        QTest::newRow("downward includes pass")
            << table
            << QStringList{QStringLiteral("settings/a.h|base/b.h|record/r.h"), QStringLiteral("record/r.h|base/b.h"),
                           QStringLiteral("base/b.h|util/u.h"), QStringLiteral("util/u.h|base/b.h"),
                           QStringLiteral("base/x.cpp|x.h|ui_x.h"), QStringLiteral("base/x.h")}
            << QStringList();
        QTest::newRow("a low header includes a high one")
            << table << QStringList{QStringLiteral("settings/a.h"), QStringLiteral("base/b.h|util/u.h|settings/a.h")}
            << QStringList{QStringLiteral("base/b.h:2: includes \"settings/a.h\" of layer high from layer low")};
        QTest::newRow("two units of one layer include each other")
            << table << QStringList{QStringLiteral("record/r.h|base/b.h"), QStringLiteral("base/b.h|record/r.h")}
            << QStringList{QStringLiteral("cycle base+util -> record -> base+util: base/b.h:1 includes \"record/r.h\"; "
                                          "record/r.h:1 includes \"base/b.h\"")};
        QTest::newRow("a subfolder unit is not its parent")
            << QStringLiteral("low app/logs\nhigh app\n")
            << QStringList{QStringLiteral("app/logs/j.h|app/start/s.h"), QStringLiteral("app/start/s.h")}
            << QStringList{QStringLiteral("app/logs/j.h:1: includes \"app/start/s.h\" of layer high from layer low")};
        QTest::newRow("a file outside every unit")
            << table << QStringList{QStringLiteral("stray/s.h")}
            << QStringList{QStringLiteral("stray/s.h: belongs to no unit of the layer table")};
    }

    void check_reports_faults()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);

        testsupport::temp_dir dir;
        const QString src = dir.file(QStringLiteral("src"));
        write_file(dir.file(QStringLiteral("layers.txt")), table.toUtf8());
        for (const QString& entry : files) {
            QStringList parts = entry.split(QLatin1Char('|'));
            const QString path = parts.takeFirst();
            QByteArray text;
            for (const QString& include : parts)
                text += "#include \"" + include.toUtf8() + "\"\n";
            write_file(src + QLatin1Char('/') + path, text);
        }
        QCOMPARE(layers::check_tree(src, dir.file(QStringLiteral("layers.txt"))), expected);
    }
};

VELUNAR_TEST(test_layers)
#include "test_layers.moc"
