// Dialogs and floating views run in frameless windows, answered as a user would.
#include "../app/startup/modal_answers.h"
#include "support/test_support.h"
#include "widgets/VFramelessCentralWidget.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/VFramelessWindow.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// A dialog with Ok and Cancel that counts how often it was shown.
class counting_dialog : public QDialog
{
public:
    counting_dialog()
    {
        auto* layout = new QVBoxLayout(this);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        setWindowTitle(QStringLiteral("Диалог"));
    }
    int shown = 0;

protected:
    void showEvent(QShowEvent* event) override
    {
        ++shown;
        QDialog::showEvent(event);
    }
};

void flush_deleted()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class FramelessDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void cleanup() { flush_deleted(); }

    void without_owner_nothing_shows()
    {
        flush_deleted();
        QVERIFY(!VFramelessWindow::mainWindow());
        counting_dialog dialog;
        dialog.setResult(7);
        QCOMPARE(VFramelessDialog::exec(&dialog, nullptr, nullptr, nullptr, nullptr, true, false), 0);
        QCOMPARE(dialog.shown, 0);
        QVERIFY(dialog.windowFlags() & Qt::Dialog); // given back
    }

    void message_box_answers_with_its_button()
    {
        VFramelessWindow owner;
        owner.setGeometry(100, 100, 600, 400);
        owner.show();
        QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"),
                        QMessageBox::Yes | QMessageBox::No);
        startup_test::modal_answers answers({QStringLiteral("yes")});
        QString host_name;
        answers.set_inspector([&](QWidget* window) { host_name = window->objectName(); });
        QCOMPARE(VFramelessDialog::exec(&box, &owner, nullptr, nullptr, nullptr, true, false), 0x4000);
        QCOMPARE(host_name, QStringLiteral("FramelessDialog"));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().text, QStringLiteral("Продолжить?"));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Вопрос"));
    }

    void dialog_result_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("accepted") << QStringLiteral("accept") << 1;
        QTest::newRow("rejected") << QStringLiteral("reject") << 0;
        QTest::newRow("Escape rejects") << QStringLiteral("escape") << 0;
        QTest::newRow("window closed: the result as it stands") << QStringLiteral("close") << 7;
    }

    void dialog_result()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        VFramelessWindow owner;
        owner.setGeometry(100, 100, 600, 400);
        owner.show();
        counting_dialog dialog;
        dialog.setResult(7);
        startup_test::modal_answers answers({action});
        QCOMPARE(VFramelessDialog::exec(&dialog, &owner, nullptr, nullptr, nullptr, true, false), result);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Диалог"));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.parentWidget(), nullptr);
    }

    void saved_geometry_placement_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<bool>("centred");
        QTest::newRow("on no screen: centred on the owner") << QRect(-30000, -30000, 320, 240) << true;
        QTest::newRow("none: centred on the owner") << QRect() << true;
        QTest::newRow("on a screen: kept") << QRect(40, 50, 320, 240) << false;
    }

    void saved_geometry_placement()
    {
        QFETCH(QRect, saved);
        QFETCH(bool, centred);
        VFramelessWindow owner;
        owner.setGeometry(150, 100, 500, 400);
        owner.show();
        counting_dialog dialog;
        dialog.resize(300, 200);
        QRect geometry = saved;
        bool maximised = false;
        QRect while_open;
        startup_test::modal_answers answers({QStringLiteral("accept")});
        answers.set_inspector([&](QWidget* window) { while_open = window->geometry(); });
        QCOMPARE(VFramelessDialog::execDefault(&dialog, &owner, &geometry, &maximised), 1);
        QCOMPARE(geometry, while_open);
        QVERIFY(!maximised);
        if (centred) {
            QCOMPARE(geometry.center(), owner.geometry().center());
            QVERIFY(owner.screen()->availableGeometry().contains(geometry));
        } else {
            QCOMPARE(geometry.topLeft(), saved.topLeft());
        }
    }

    void maximised_dialog_comes_back_maximised()
    {
        VFramelessWindow owner;
        owner.setGeometry(200, 150, 700, 500);
        owner.show();
        counting_dialog dialog;
        QRect geometry(60, 70, 330, 250);
        bool maximised = true;
        bool shown_maximised = false;
        startup_test::modal_answers answers({QStringLiteral("accept")});
        answers.set_inspector([&](QWidget* window) {
            QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), testsupport::event_deadline_ms);
            shown_maximised = window->isMaximized();
        });
        QCOMPARE(VFramelessDialog::execDefault(&dialog, &owner, &geometry, &maximised), 1);
        QVERIFY(shown_maximised);
        QVERIFY(maximised);
        QCOMPARE(geometry.topLeft(), QPoint(60, 70));
    }

    void fixed_size_dialog_grows_with_its_layout()
    {
        VFramelessWindow owner;
        owner.setGeometry(100, 100, 600, 400);
        owner.show();
        counting_dialog dialog;
        dialog.layout()->setSizeConstraint(QLayout::SetFixedSize);
        dialog.layout()->activate();
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        int grown_width = 0;
        startup_test::modal_answers answers({QStringLiteral("accept")});
        answers.set_inspector([&](QWidget* window) {
            QVERIFY(window->width() < 400);
            auto* wide = new QWidget;
            wide->setFixedSize(450, 50);
            dialog.layout()->addWidget(wide);
            QTRY_VERIFY_WITH_TIMEOUT(window->width() >= 450, testsupport::event_deadline_ms);
            grown_width = window->width();
            QCOMPARE(window->minimumWidth(), window->maximumWidth());
        });
        QCOMPARE(VFramelessDialog::exec(&dialog, &owner, nullptr, nullptr, nullptr, true, false), 1);
        QVERIFY(grown_width >= 450);
    }

    void floating_window_deletes_its_content()
    {
        VFramelessWindow owner;
        QPointer<QWidget> content = new QWidget;
        content->setWindowTitle(QStringLiteral("Вид"));
        content->resize(300, 200);
        VFramelessDialog::show(content, &owner);
        QVERIFY(content->isVisible());
        auto* window = qobject_cast<VFramelessWindow*>(content->window());
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("FloatingWindow"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Вид"));
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("titlebar_close_btn")));
        QCoreApplication::processEvents();
        window->findChild<QPushButton*>(QStringLiteral("titlebar_close_btn"))->click();
        flush_deleted();
        QVERIFY(content.isNull());
    }
};

VELUNAR_TEST(FramelessDialogTest)
#include "test_frameless_dialog.moc"
