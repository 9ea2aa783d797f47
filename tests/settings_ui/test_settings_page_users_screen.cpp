// The users page's export dialog on a 1280 x 1024 screen: the page's sheet asks for a
// larger dialog, which keeps to the screen's available area.
#include "../app/startup/modal_answers.h"
#include "users_page_fixture.h"

#include "settings/user_settings.h"

#include <QtGui/QScreen>
#include <QtTest/QtTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using settings::pages::VSettingsPageUsers;

class users_page_screen_test : public QObject
{
    Q_OBJECT

private slots:
    void export_dialog_lies_within_the_screen()
    {
        userspage::settings_folder folder;
        const settings::account a(QStringLiteral("Srv"), QStringLiteral("a"), QStringLiteral("a-pass"));
        QVERIFY(folder.manager->add_account(a));
        folder.manager->set_current_account(a);
        VSettingsPageUsers page(nullptr, folder.manager.get());
        page.load(settings::user_settings());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QRect available;
        QRect frame;
        QSize editor;
        QSize editor_minimum;
        QPointer<QPushButton> close;
        startup_test::modal_answers answers({QStringLiteral("none")});
        answers.set_inspector([&](QWidget* window) {
            auto* dialog = qobject_cast<QInputDialog*>(window);
            if (!dialog)
                return;
            available = dialog->screen()->availableGeometry();
            frame = dialog->frameGeometry();
            editor = dialog->findChild<QPlainTextEdit*>()->size();
            editor_minimum = dialog->findChild<QPlainTextEdit*>()->minimumSize();
            close = qobject_cast<QPushButton*>(
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close));
            QTimer::singleShot(0, dialog, [&close] {
                if (close)
                    close->click();
            });
        });
        page.findChild<QPushButton*>(QStringLiteral("export_btn"))->click();

        QCOMPARE(available.size(), QSize(1280, 1024));
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())));
        // The sheet's size where the screen allows it: the whole width and height.
        QCOMPARE(frame.size(), available.size());
        // The editor's least size of the sheet, its padding and border on top.
        QVERIFY(editor_minimum.width() >= 640 && editor_minimum.height() >= 400);
        QVERIFY(editor.width() >= 640 && editor.height() >= 400);
    }
};

VELUNAR_TEST(users_page_screen_test)
#include "test_settings_page_users_screen.moc"
