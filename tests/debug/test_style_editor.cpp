#include "debug/VStyleEditor.h"
#include "debug/VStyleEditorHighlighter.h"
#include "settings/app_settings.h"

#include "support/dialog_scope.h"
#include "support/test_support.h"
#include "styling/parser.h"
#include "widgets/dialog_runners.h"
#include "widgets/paste_guard.h"

#include <QtTest/QtTest>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

namespace {

const QString own = QStringLiteral("Редактор стилей");

// Message boxes answered with Ok and written into shown as "<icon> <title>|<text>".
widgets::dialog_runners boxes_into(QStringList& shown)
{
    widgets::dialog_runners runners;
    runners.message = [&shown](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                               QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        shown << QStringLiteral("%1 %2|%3").arg(int(icon)).arg(title, text);
        return QMessageBox::Ok;
    };
    return runners;
}

struct editor_fixture {
    styling::facility registry{settings::app_settings()};
    debug::VStyleEditor window{&registry};

    editor_fixture() { window.show(); }

    template <class T>
    T* child(const char* name) const
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QComboBox* type() const { return child<QComboBox>("type"); }
    QComboBox* list() const { return child<QComboBox>("list"); }
    QTextBrowser* sidelog() const { return child<QTextBrowser>("sidelog"); }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->itemText(i);
        return out;
    }
    void analyse(const QString& identifier)
    {
        type()->setCurrentIndex(1);
        list()->setCurrentText(identifier);
        child<QPushButton>("sidelog_btn")->setChecked(true);
    }
};

// (start, length, colour) of the formats the highlighter gave the line.
QStringList formats_of(const QString& line)
{
    QTextDocument document;
    auto* highlighter = new debug::VStyleEditorHighlighter(&document);
    document.setPlainText(line);
    highlighter->rehighlight();
    QStringList out;
    for (const QTextLayout::FormatRange& r : document.firstBlock().layout()->formats())
        out << QStringLiteral("%1+%2 %3").arg(r.start).arg(r.length).arg(r.format.foreground().color().name());
    return out;
}

} // namespace

class style_editor_test : public QObject
{
    Q_OBJECT

private slots:
    // The editor is its own target; its analysis lists its widgets, nameless ones
    // and layouts marked; an unknown identifier gives no results.
    void analysis()
    {
        editor_fixture f;
        QVERIFY(f.listed().contains("global"));
        QVERIFY(!f.child<QPushButton>("sidelog_btn")->isEnabled());
        f.analyse(own);
        QVERIFY(f.listed().contains(own));
        QVERIFY(f.sidelog()->isVisible());
        const QString html = f.sidelog()->toHtml();
        QVERIFY(html.contains("Анализ"));
        QVERIFY(html.contains("sidelog_btn"));
        QVERIFY(html.contains("[no name]"));
        QVERIFY(html.contains("layout"));
        QVERIFY(!html.contains("Снять модальность"));

        f.list()->addItem("unknown");
        f.list()->setCurrentText("unknown");
        QVERIFY(f.sidelog()->toPlainText().contains("Нет результатов"));
        QVERIFY(!f.sidelog()->toPlainText().contains("Анализ"));
    }

    // A refresh link carries the identifier and re-runs the analysis; other
    // schemes and hosts do nothing; the modality link lifts a dialog's modality.
    void links()
    {
        editor_fixture f;
        QDialog dialog;
        dialog.setObjectName("dialog_x");
        dialog.setWindowModality(Qt::ApplicationModal);
        f.registry.add("Диалог", &dialog, {"global"});
        f.analyse("Диалог");
        QVERIFY(f.sidelog()->toHtml().contains("Снять модальность"));

        const QUrl refresh = debug::VStyleEditor::link("refresh", own);
        QCOMPARE(QUrlQuery(refresh).queryItemValue("ident", QUrl::FullyDecoded), own);
        f.sidelog()->clear();
        QUrl other = refresh;
        other.setScheme("http");
        f.window.on_sidelog_anchorClicked(other);
        other = refresh;
        other.setHost("elsewhere");
        f.window.on_sidelog_anchorClicked(other);
        QVERIFY(f.sidelog()->toPlainText().isEmpty());
        f.window.on_sidelog_anchorClicked(refresh);
        QVERIFY(f.sidelog()->toPlainText().contains(own));

        f.window.on_sidelog_anchorClicked(debug::VStyleEditor::link("modality", "Диалог"));
        QCOMPARE(dialog.windowModality(), Qt::NonModal);
    }

    // Saving a sheet restyles its users; loading shows its text.
    void save_sheet()
    {
        editor_fixture f;
        QWidget user;
        f.registry.add("Пользователь", &user, {"debug/VStyleEditor"});
        f.type()->setCurrentIndex(0);
        f.list()->setCurrentText("debug/VStyleEditor");
        f.child<QPushButton>("load_btn")->click();
        auto* editor = f.child<QPlainTextEdit>("editor");
        QVERIFY(editor->toPlainText().contains("QPlainTextEdit"));
        editor->setPlainText("QWidget#probe_rule { color: red; }");
        f.child<QPushButton>("save_btn")->click();
        QVERIFY(user.styleSheet().contains("probe_rule"));
        QVERIFY(f.window.styleSheet().contains("probe_rule"));
    }

    // A sheet too large to use is not saved: its users keep their look, and the
    // editor says why.
    void oversize_sheet_keeps_the_previous_one()
    {
        editor_fixture f;
        QWidget user;
        f.registry.add("Пользователь", &user, {"debug/VStyleEditor"});
        const QString before = user.styleSheet();
        const QString sheet_before = f.registry.stylesheet("debug/VStyleEditor");
        QVERIFY(!before.isEmpty());
        QStringList shown;
        testsupport::dialog_scope scope(boxes_into(shown));
        f.type()->setCurrentIndex(0);
        f.list()->setCurrentText("debug/VStyleEditor");
        auto* editor = f.child<QPlainTextEdit>("editor");
        // Constants that double one another: a short text that expands past the bound.
        QString doubling = QStringLiteral("@constants { c0: 0123456789abcdef;");
        for (int i = 1; i <= 20; ++i)
            doubling += QStringLiteral(" c%1: var(c%2) var(c%2);").arg(i).arg(i - 1);
        editor->setPlainText(doubling + QStringLiteral(" }\nQWidget#probe_rule { border: var(c20); }"));
        f.child<QPushButton>("save_btn")->click();
        QCOMPARE(shown, QStringList{QStringLiteral("2 Редактор стилей|Таблица стилей \"debug/VStyleEditor\" не "
                                                   "сохранена: после подстановки констант она заняла бы больше %L1 "
                                                   "символов. Окна сохраняют прежнее оформление.")
                                        .arg(styling::parser::max_expanded_length)});
        QCOMPARE(user.styleSheet(), before);
        QCOMPARE(f.registry.stylesheet("debug/VStyleEditor"), sheet_before);
        QVERIFY(f.window.styleSheet().contains("QPlainTextEdit"));

        // One that fits is saved as before.
        editor->setPlainText("QWidget#probe_rule { color: red; }");
        f.child<QPushButton>("save_btn")->click();
        QCOMPARE(shown.size(), 1);
        QVERIFY(user.styleSheet().contains("probe_rule"));
    }

    // A paste that would take the editor past the length a sheet may have is refused
    // before the editor lays it out: the box says so and the text stays as it was.
    // The longest stretch of the event loop from the keys to the painted editor is
    // printed. A paste within the bound is taken.
    void oversize_paste_is_refused()
    {
        editor_fixture f;
        QStringList shown;
        testsupport::dialog_scope scope(boxes_into(shown));
        auto* editor = f.child<QPlainTextEdit>("editor");
        const QString before = QStringLiteral("QWidget#kept { color: red; }\n");
        editor->setPlainText(before);
        editor->moveCursor(QTextCursor::End);
        const QString rule = QStringLiteral("QWidget#probe_%1 { border: 1px solid #4a4c4d; color: #fcb; }\n");
        QString pasted;
        pasted.reserve(10 * 1000 * 1000 + 100);
        for (int i = 0; pasted.size() < 10 * 1000 * 1000; ++i)
            pasted += rule.arg(i);
        QGuiApplication::clipboard()->setText(pasted);

        QElapsedTimer since_turn;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] { longest = qMax(longest, since_turn.restart()); });
        since_turn.start();
        probe.start();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QElapsedTimer painting;
        painting.start();
        editor->viewport()->grab();
        longest = qMax(longest, painting.elapsed());
        QTest::qWait(50);
        probe.stop();
        qInfo("%d characters pasted: longest stretch of the event loop %lld ms", int(pasted.size()), longest);
        QGuiApplication::clipboard()->clear();

        QCOMPARE(shown, QStringList{QStringLiteral("2 Редактор стилей|Текст не вставлен: таблица стилей заняла бы %L1 "
                                                   "символов, а сохраняется не больше %L2.")
                                        .arg(qint64(before.size() + pasted.size()))
                                        .arg(styling::parser::max_expanded_length)});
        QCOMPARE(editor->toPlainText(), before);

        // Within the bound the paste is taken.
        QGuiApplication::clipboard()->setText(rule.arg(1));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        QCOMPARE(editor->toPlainText(), before + rule.arg(1));
        QCOMPARE(shown.size(), 1);
    }

    // A sheet just under the bound is taken whole, put in and coloured in slices of
    // the event loop: right after the paste lines still wait for their colours; once
    // the event loop has come round often enough every line has the colours the same
    // line gets alone, and nothing was refused.
    void large_paste_is_coloured_in_slices()
    {
        editor_fixture f;
        QStringList shown;
        testsupport::dialog_scope scope(boxes_into(shown));
        auto* editor = f.child<QPlainTextEdit>("editor");
        auto* highlighter = editor->document()->findChild<debug::rules_highlighter*>();
        QVERIFY(highlighter);
        const QString rule = QStringLiteral("QWidget#probe_%1 { border: 1px solid #4a4c4d; color: #fcb; }\n");
        QString pasted;
        pasted.reserve(styling::parser::max_expanded_length);
        for (int i = 0; pasted.size() + 100 < styling::parser::max_expanded_length; ++i)
            pasted += rule.arg(i);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        // The text goes in by pieces of whole lines, the window's input held back
        // meanwhile (a key typed then is lost, not put amid the sheet); then it is all
        // there, one undo step.
        auto* guard = static_cast<widgets::paste_guard*>(editor->findChild<QObject*>(QStringLiteral("paste_guard")));
        QVERIFY(guard);
        QVERIFY(guard->inserting());
        QVERIFY(editor->document()->characterCount() - 1 < pasted.size());
        QTest::keyClick(editor, Qt::Key_X);
        QTRY_VERIFY_WITH_TIMEOUT(!guard->inserting(), 60000);
        QCOMPARE(editor->toPlainText(), pasted);
        QCOMPARE(shown, QStringList());
        QVERIFY(highlighter->pending());
        QVERIFY(editor->document()->lastBlock().previous().layout()->formats().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!highlighter->pending(), 120000);
        const QTextDocument* document = editor->document();
        for (const int number : {0, document->blockCount() / 2, document->blockCount() - 2}) {
            const QTextBlock block = document->findBlockByNumber(number);
            QStringList got;
            for (const QTextLayout::FormatRange& r : block.layout()->formats())
                got << QStringLiteral("%1+%2 %3").arg(r.start).arg(r.length).arg(r.format.foreground().color().name());
            QCOMPARE(got, formats_of(block.text()));
        }
        editor->undo();
        QCOMPARE(editor->toPlainText(), QString());
    }

    void highlighting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("selector") << "QWidget {" << QStringList{"0+8 #ffccbb", "8+1 #cccccc"};
        QTest::newRow("declaration") << "  color: red;" << QStringList{"0+7 #8899ff", "8+4 #88ff99"};
        QTest::newRow("one line") << "a { b: c; }"
                                  << QStringList{"0+5 #8899ff", "6+2 #88ff99", "10+1 #cccccc"};
    }

    void highlighting()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, formats);
        QCOMPARE(formats_of(line), formats);
    }
};

VELUNAR_TEST(style_editor_test)
#include "test_style_editor.moc"
