#include "widgets/VLogoLabel.h"

#include "settings/manager.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <limits>

VLogoLabel::VLogoLabel(QWidget* parent)
    : QLabel(parent)
{
}

void VLogoLabel::setLogo(const QString& path)
{
    pixmap_loaded = QPixmap();
    if (movie) {
        movie->stop();
        movie->deleteLater();
        movie = nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray read = file.readAll();
    file.close();

    QByteArray probe_bytes = read;
    QBuffer probe(&probe_bytes);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe);
    const QByteArray format = reader.format();
    bool is_animated = false;
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
        bytes = read;
        if (device.isOpen())
            device.close();
        device.setBuffer(&bytes);
        device.open(QIODevice::ReadOnly);
        movie = new QMovie(&device, format, this);
        movie->setCacheMode(QMovie::CacheAll);
        connect(movie, &QMovie::frameChanged, this, [this] { update(); });
        movie->start();
        const QRect frame = movie->frameRect();
        if (frame.width() > 0)
            setFixedHeight((height() - contentsRect().height()) + width() * frame.height() / frame.width());
        is_animated = true;
    } else if (pixmap_loaded.loadFromData(read)) {
        const QPixmap scaled =
            pixmap_loaded.scaled(width(), std::numeric_limits<int>::max(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QLabel::setPixmap(scaled);
        setFixedHeight(scaled.height() + (height() - contentsRect().height()));
    }
    logo_path = path;
    emit logo_changed(path, is_animated);
}

void VLogoLabel::paintEvent(QPaintEvent* event)
{
    if (!movie) {
        QLabel::paintEvent(event);
        return;
    }
    const QPixmap frame = movie->currentPixmap();
    if (frame.isNull() || frame.width() == 0)
        return;
    const QRect contents = contentsRect();
    const int shown_height = contents.width() * frame.height() / frame.width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(contents.topLeft(), QSize(contents.width(), shown_height)), frame);
}

void VLogoLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (!event->spontaneous() && movie)
        movie->start();
}

void VLogoLabel::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    if (!event->spontaneous() && movie)
        movie->stop();
}

void VLogoLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && settings::manager::instance()->extended_debug()) {
        setLogo(logo_path);
        return;
    }
    QLabel::mousePressEvent(event);
}
