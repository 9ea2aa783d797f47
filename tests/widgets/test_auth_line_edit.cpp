#include "settings/account.h"
#include "settings/account_text.h"
#include "support/test_support.h"
#include "widgets/VAuthLineEdit.h"
#include "widgets/small_widgets.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QClipboard>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

// Three linked fields as the login window links them: server inside a combo box,
// login and password on their own.
struct login_fields {
    QWidget window;
    VComboBox* server_box;
    VAuthLineEdit* server;
    VAuthLineEdit* login;
    VAuthLineEdit* password;

    login_fields()
        : server_box(new VComboBox(&window))
        , server(new VAuthLineEdit(server_box))
        , login(new VAuthLineEdit(&window))
        , password(new VAuthLineEdit(&window))
    {
        server_box->setEditable(true);
        server_box->setLineEdit(server);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(server_box);
        layout->addWidget(login);
        layout->addWidget(password);
        for (VAuthLineEdit* field : fields())
            field->setFields({server, login, password});
    }
    QList<VAuthLineEdit*> fields() const { return {server, login, password}; }
    QStringList texts() const { return {server->text(), login->text(), password->text()}; }
};

class auth_line_edit_test : public QObject
{
    Q_OBJECT

    static void paste_into(VAuthLineEdit* field, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        field->setFocus();
        QTest::keySequence(field, QKeySequence::Paste);
    }

    static QList<QPropertyAnimation*> fades(QLineEdit* field)
    {
        return field->findChildren<QPropertyAnimation*>();
    }

private slots:
    void spread_paste_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("expected"); // server, login, password
        QTest::addColumn<bool>("flashed");
        const QString b64 = utils::export_accounts({settings::account(QStringLiteral("cam.example"),
                                                                      QStringLiteral("bob"), QStringLiteral("s3cret"), 0)});
        const QStringList b64_lines = b64.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList empty{QString(), QString(), QString()};
        for (int target = 0; target < 3; ++target) {
            QTest::addRow("account line into field %d", target)
                << target << QStringLiteral("alice:pw@host") << QStringList{"host", "alice", "pw"} << true;
        }
        QTest::newRow("export line") << 1 << b64_lines.last() << QStringList{"cam.example", "bob", "s3cret"} << true;
        QTest::newRow("export line under its header")
            << 2 << b64_lines.join(QLatin1Char('\n')) << QStringList{"cam.example", "bob", "s3cret"} << true;
        QTest::newRow("three lines, trimmed")
            << 0 << QStringLiteral("  srv \r\n\r\n usr\n pass  ") << QStringList{"srv", "usr", "pass"} << true;
        QTest::newRow("three account lines land raw")
            << 0 << QStringLiteral("a:1@h\nb:2@h\nc:3@h") << QStringList{"a:1@h", "b:2@h", "c:3@h"} << true;
        QTest::newRow("two account lines without a header are typed")
            << 1 << QStringLiteral("a:1@h\nb:2@h") << QStringList{QString(), QStringLiteral("a:1@h\nb:2@h"), QString()}
            << false;
        QTest::newRow("rejected account line is typed")
            << 2 << QStringLiteral("a:b:c@h") << QStringList{QString(), QString(), QStringLiteral("a:b:c@h")} << false;
        QTest::newRow("a single word is typed")
            << 1 << QStringLiteral("word") << QStringList{QString(), QStringLiteral("word"), QString()} << false;
    }

    void spread_paste()
    {
        QFETCH(int, target);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, expected);
        QFETCH(bool, flashed);
        login_fields f;
        paste_into(f.fields().at(target), clipboard);
        // A line edit keeps no line breaks: typed text lands as QLineEdit::insert makes it.
        QStringList want = expected;
        for (QString& w : want) {
            QLineEdit probe;
            probe.insert(w);
            w = probe.text();
        }
        QCOMPARE(f.texts(), want);
        for (VAuthLineEdit* field : f.fields())
            QCOMPARE(fades(field).size(), flashed ? 1 : 0);
    }

    // All three fade from green to white in 1000 ms; the combo's text colours while
    // its line edit flashes, and both sheets are clear at the end.
    void fade_from_green_to_white()
    {
        login_fields f;
        paste_into(f.login, QStringLiteral("alice:pw@host"));
        for (VAuthLineEdit* field : f.fields()) {
            const QList<QPropertyAnimation*> list = fades(field);
            QCOMPARE(list.size(), 1);
            QPropertyAnimation* fade = list.first();
            QCOMPARE(fade->propertyName(), QByteArray("flash_color"));
            QCOMPARE(fade->duration(), 1000);
            QCOMPARE(fade->startValue().value<QColor>(), QColor(0, 187, 119, 255));
            QCOMPARE(fade->endValue().value<QColor>(), QColor(Qt::white));
            QCOMPARE(fade->easingCurve().type(), QEasingCurve::OutQuad);
            QCOMPARE(field->flashColor(), QColor(0, 187, 119, 255));
        }
        QCOMPARE(f.server_box->styleSheet(), QStringLiteral("QComboBox { color: rgba(0, 187, 119, 1); }"));
        QCOMPARE(f.login->styleSheet(), QStringLiteral("QLineEdit { color: rgba(0, 187, 119, 1); }"));
        fades(f.login).first()->setCurrentTime(500);
        QVERIFY(f.login->styleSheet().startsWith(QStringLiteral("QLineEdit { color: rgba(")));
        QVERIFY(f.login->styleSheet() != QStringLiteral("QLineEdit { color: rgba(0, 187, 119, 1); }"));
        for (VAuthLineEdit* field : f.fields())
            fades(field).first()->setCurrentTime(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (VAuthLineEdit* field : f.fields()) {
            QCOMPARE(field->styleSheet(), QString());
            QCOMPARE(fades(field).size(), 0);
        }
        QCOMPARE(f.server_box->styleSheet(), QString());
    }

    void half_transparent_colour()
    {
        VAuthLineEdit field;
        field.setFlashColor(QColor(10, 20, 30, 128));
        QCOMPARE(field.styleSheet(), QStringLiteral("QLineEdit { color: rgba(10, 20, 30, 0.501961); }"));
    }

    void disabled_field_keeps_its_text()
    {
        login_fields f;
        f.server->setText(QStringLiteral("fixed.example"));
        f.server_box->setEnabled(false);
        paste_into(f.password, QStringLiteral("alice:pw@host"));
        QCOMPARE(f.texts(), (QStringList{"fixed.example", "alice", "pw"}));
    }

    void field_without_groups_types()
    {
        VAuthLineEdit field;
        paste_into(&field, QStringLiteral("alice:pw@host"));
        QCOMPARE(field.text(), QStringLiteral("alice:pw@host"));
    }

    void empty_clipboard_changes_nothing()
    {
        login_fields f;
        f.login->setText(QStringLiteral("kept"));
        QGuiApplication::clipboard()->clear();
        f.login->setFocus();
        f.login->paste_connection_string();
        QCOMPARE(f.texts(), (QStringList{QString(), "kept", QString()}));
    }
};

VELUNAR_TEST(auth_line_edit_test)
#include "test_auth_line_edit.moc"
