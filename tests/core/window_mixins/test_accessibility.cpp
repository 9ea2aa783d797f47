#include "core/utils/accessibility.h"
#include "support/test_support.h"

#include <QtTest/QtTest>
#include <QtWidgets/QWidget>

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void set_accessible_keeps_texts_given_empty()
    {
        QWidget widget;
        utils::accessibility::set_accessible(&widget, QStringLiteral("Сетка камер"), QStringLiteral("Камеры вида"));
        QCOMPARE(widget.accessibleName(), QStringLiteral("Сетка камер"));
        QCOMPARE(widget.accessibleDescription(), QStringLiteral("Камеры вида"));

        utils::accessibility::set_accessible(&widget, QString(), QString());
        QCOMPARE(widget.accessibleName(), QStringLiteral("Сетка камер"));
        QCOMPARE(widget.accessibleDescription(), QStringLiteral("Камеры вида"));

        utils::accessibility::set_accessible(&widget, QStringLiteral("Текст"), QString());
        QCOMPARE(widget.accessibleName(), QStringLiteral("Текст"));
        QCOMPARE(widget.accessibleDescription(), QStringLiteral("Камеры вида"));

        utils::accessibility::set_accessible(nullptr, QStringLiteral("a"), QStringLiteral("b"));
    }

    void set_identity_always_sets_the_object_name()
    {
        QWidget widget;
        utils::accessibility::set_identity(&widget, QStringLiteral("web_view"), QStringLiteral("Веб-содержимое"),
                                           QString());
        QCOMPARE(widget.objectName(), QStringLiteral("web_view"));
        QCOMPARE(widget.accessibleName(), QStringLiteral("Веб-содержимое"));
        QVERIFY(widget.accessibleDescription().isEmpty());

        utils::accessibility::set_identity(&widget, QString(), QString(), QStringLiteral("Описание"));
        QVERIFY(widget.objectName().isEmpty());
        QCOMPARE(widget.accessibleName(), QStringLiteral("Веб-содержимое"));
        QCOMPARE(widget.accessibleDescription(), QStringLiteral("Описание"));

        utils::accessibility::set_identity(nullptr, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
    }
};

VELUNAR_TEST(TestAccessibility)
#include "test_accessibility.moc"
