#include "core/utils/widgets.h"
#include "sidenav/VCameraPreview.h"
#include "sidenav/VSideNavBottomPanel.h"
#include "support/test_support.h"

#include <QtGui/QMovie>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

// The snapshot popup and the save / cancel bar of the navigation tree.
class sidenav_panels_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void preview_switches_between_spinner_and_image()
    {
        VCameraPreview preview;
        QCOMPARE(preview.objectName(), QStringLiteral("VCameraPreview"));
        QCOMPARE(preview.size(), QSize(VCameraPreview::preview_width, VCameraPreview::preview_height));
        QVERIFY(preview.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(preview.styleSheet().contains(QStringLiteral("#3f4042")));
        QLabel* image = preview.findChild<QLabel*>(QStringLiteral("img"));
        QVERIFY(image);
        QCOMPARE(image, preview.image_label());
        QVERIFY(preview.spinner()->isValid());

        preview.set_image(QPixmap());
        QCOMPARE(image->movie(), preview.spinner());
        QCOMPARE(preview.spinner()->state(), QMovie::Running);
        QVERIFY(!image->hasScaledContents());

        QPixmap shot(48, 36);
        shot.fill(Qt::darkCyan);
        preview.set_image(shot);
        QVERIFY(!image->movie());
        QCOMPARE(image->pixmap(Qt::ReturnByValue).size(), QSize(48, 36));
        QVERIFY(image->hasScaledContents());
        QCOMPARE(preview.spinner()->state(), QMovie::NotRunning);

        // Its own sheet frames it in grey around the picture.
        const QImage shown = preview.grab().toImage();
        QCOMPARE(shown.pixelColor(0, 90), QColor(QStringLiteral("#3f4042")));
        QCOMPARE(shown.pixelColor(160, 179), QColor(QStringLiteral("#3f4042")));
        QCOMPARE(shown.pixelColor(160, 90), QColor(Qt::darkCyan));

        // Back to loading: the old picture goes.
        preview.set_image(QPixmap());
        QVERIFY(image->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(preview.spinner()->state(), QMovie::Running);
    }

    void preview_title_fits_its_text()
    {
        VCameraPreview preview;
        QLabel* title = preview.findChild<QLabel*>(QStringLiteral("title"));
        QVERIFY(title);
        preview.setTitle(QStringLiteral("Вход"));
        const int short_width = title->width();
        preview.setTitle(QStringLiteral("Парковка у северного въезда"));
        QCOMPARE(title->text(), QStringLiteral("Парковка у северного въезда"));
        QVERIFY(title->width() > short_width);
        QCOMPARE(title->pos(), QPoint(0, 0));
    }

    void bottom_panel_reports_save_and_cancel()
    {
        VSideNavBottomPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("VSideNavBottomPanel"));
        auto* save = panel.findChild<QPushButton*>(QStringLiteral("save_btn"));
        auto* cancel = panel.findChild<QPushButton*>(QStringLiteral("cancel_btn"));
        QVERIFY(save && cancel);
        QCOMPARE(save->text(), QStringLiteral("Сохранить"));
        QCOMPARE(save->accessibleName(), QStringLiteral("Сохранить изменения видов"));
        QCOMPARE(cancel->text(), QStringLiteral("Отменить"));
        QCOMPARE(cancel->accessibleName(), QStringLiteral("Отменить изменения видов"));

        // The global sheet's rules: a grey line on top, a green save button.
        panel.setStyleSheet(utils::load_stylesheet(QStringLiteral("global"), false));
        panel.resize(300, 80);
        const QImage shown = panel.grab().toImage();
        QCOMPARE(shown.pixelColor(150, 0), QColor(QStringLiteral("#3f4042")));
        QCOMPARE(shown.pixelColor(150, 1), QColor(QStringLiteral("#15181c")));
        const QPoint inside_save = save->geometry().topLeft() + QPoint(4, save->height() / 2);
        QCOMPARE(shown.pixelColor(inside_save), QColor(QStringLiteral("#00bb77")));
        QVERIFY(save->width() >= 100 && cancel->width() >= 100);

        QSignalSpy finished(&panel, &VSideNavBottomPanel::setup_finished);
        save->click();
        cancel->click();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(finished.at(1).at(0).toBool(), false);
    }
};

VELUNAR_TEST(sidenav_panels_test)
#include "test_sidenav_panels.moc"
