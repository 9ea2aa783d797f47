// The users page's export dialog on a 1280 x 1024 screen: the page's sheet asks for a
// larger dialog, which keeps to the screen's available area.
#include "../app/startup/modal_answers.h"
#include "users_page_fixture.h"

#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "settings/user_settings.h"
#include "support/tied_process.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <memory>

using settings::pages::VSettingsPageUsers;

class users_page_screen_test : public QObject
{
    Q_OBJECT

    // The page over the folder with one account, shown on the screen; null when it
    // did not show.
    static std::unique_ptr<VSettingsPageUsers> show_page(userspage::settings_folder& folder)
    {
        const settings::account a(QStringLiteral("Srv"), QStringLiteral("a"), QStringLiteral("a-pass"));
        if (!folder.manager->add_account(a))
            return nullptr;
        folder.manager->set_current_account(a);
        auto page = std::make_unique<VSettingsPageUsers>(nullptr, folder.manager.get());
        page->load(settings::user_settings());
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        return page;
    }

private slots:
    void export_dialog_lies_within_the_screen()
    {
        userspage::settings_folder folder;
        std::unique_ptr<VSettingsPageUsers> shown = show_page(folder);
        QVERIFY(shown);
        VSettingsPageUsers& page = *shown;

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

    // A text that another program offers on the clipboard and never hands over (the
    // system gives up on one too large to pass in time, as a 220 MB text), or one
    // whose stated size is past the bound, is told with the box of a text too large,
    // and the field stays empty; the journal says why. A text the program hands over
    // is pasted.
    void paste_not_handed_over_is_told()
    {
        userspage::settings_folder folder;
        std::unique_ptr<VSettingsPageUsers> shown = show_page(folder);
        QVERIFY(shown);
        VSettingsPageUsers& page = *shown;

        // 13 000 000 characters: past three times the bound in bytes, so refused by
        // the size the owner states before handing any of it over.
        for (const QString& offer : {QStringLiteral("refuse"), QStringLiteral("12"), QStringLiteral("13000000")}) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            QSignalSpy changed(clipboard, &QClipboard::changed);
            testsupport::tied_process owner;
            owner.start_tied(QStringLiteral(CLIPBOARD_OWNER_CHILD_PATH), {offer});
            QVERIFY(owner.waitForReadyRead(testsupport::event_deadline_ms));
            QCOMPARE(owner.readLine().trimmed(), QByteArray("ready"));
            // Once the page has heard of the new owner, its requests carry a time the
            // owner answers (a key press would bring one too).
            QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty() && !clipboard->ownsClipboard() && clipboard->mimeData()
                                         && clipboard->mimeData()->hasText(),
                                     testsupport::event_deadline_ms);
            userspage::boxes asked;
            const qint64 mark = testsupport::journal_mark();
            QString field_text = QStringLiteral("<none>");
            startup_test::modal_answers answers({QStringLiteral("reject")});
            answers.set_inspector([&](QWidget* window) {
                auto* field = window->findChild<QPlainTextEdit*>();
                if (!field || field_text != QLatin1String("<none>"))
                    return;
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                // The size of another program's text is asked first, then it is taken.
                QTRY_VERIFY_WITH_TIMEOUT(!asked.shown.isEmpty() || !field->toPlainText().isEmpty(),
                                         testsupport::event_deadline_ms);
                field_text = field->toPlainText();
            });
            page.findChild<QPushButton*>(QStringLiteral("import_btn"))->click();
            owner.terminate();
            QVERIFY(owner.waitForFinished(testsupport::event_deadline_ms));
            QTRY_VERIFY_WITH_TIMEOUT(!clipboard->mimeData() || !clipboard->mimeData()->hasText(),
                                     testsupport::event_deadline_ms);

            if (offer == QLatin1String("12")) {
                QCOMPARE(field_text, QString(12, QLatin1Char('a')));
                QCOMPARE(asked.shown, QStringList());
                continue;
            }
            QCOMPARE(field_text, QString());
            QCOMPARE(asked.shown,
                     QStringList{QStringLiteral("2 Импорт пользователей|Текст слишком велик для импорта: буфер обмена не "
                                                "передал его, а читается не больше %1 символов (%2).\nИмпортируйте "
                                                "пользователей частями.")
                                     .arg(QLocale().toString(VSettingsPageUsers::max_import_text),
                                          utils::size_text(quint64(VSettingsPageUsers::max_import_text),
                                                           utils::size_units(), true))});
            QVERIFY(userspage::page_journal_since(mark).last().startsWith(
                QStringLiteral("E on_import_btn_clicked: The pasted import text did not come from the clipboard")));
        }
    }
};

VELUNAR_TEST(users_page_screen_test)
#include "test_settings_page_users_screen.moc"
