#include "sidenav/VCameraPreview.h"

#include "core/utils/widgets.h"

#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

// Outside any namespace, as the resources' initialisers are declared there.
static void init_preview_resources()
{
    Q_INIT_RESOURCE(animations);
    Q_INIT_RESOURCE(styles);
}

VCameraPreview::VCameraPreview(QWidget* parent)
    : QDialog(parent)
{
    init_preview_resources();
    setup_form();
    movie = new QMovie(QString::fromLatin1(spinner_path), QByteArray(), this);
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText); // the camera's name
    title->move(0, 0);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setStyleSheet(utils::load_stylesheet(QStringLiteral("VCameraPreview"), false));
}

void VCameraPreview::setup_form()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCameraPreview"));
    setFixedSize(preview_width, preview_height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    main_layout = new QVBoxLayout(this);
    main_layout->setObjectName(QStringLiteral("main_layout"));
    main_layout->setSpacing(0);
    main_layout->setContentsMargins(1, 1, 1, 1);
    img = new QLabel(this);
    img->setObjectName(QStringLiteral("img"));
    img->setScaledContents(true);
    img->setAlignment(Qt::AlignCenter);
    img->setText(QString());
    main_layout->addWidget(img);
}

void VCameraPreview::paintEvent(QPaintEvent* event)
{
    // The style sheet's border and background belong to the dialog itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

void VCameraPreview::set_image(const QPixmap& pixmap)
{
    img->setScaledContents(!pixmap.isNull());
    if (pixmap.isNull()) {
        img->clear();
        img->setMovie(movie);
        movie->start();
        return;
    }
    img->setPixmap(pixmap);
    movie->stop();
}

void VCameraPreview::setTitle(const QString& text)
{
    title->setText(text);
    title->adjustSize();
}
