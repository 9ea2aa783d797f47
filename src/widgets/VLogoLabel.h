// A logo: a still picture scaled to the label's width, or an animation played
// at that width.
#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>

class QMovie;

class VLogoLabel : public QLabel
{
    Q_OBJECT

public:
    explicit VLogoLabel(QWidget* parent = nullptr);
    void setLogo(const QString& path);
    QString logoPath() const { return logo_path; }
    bool animated() const { return movie != nullptr; }

signals:
    void logo_changed(QString path, bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMovie* movie = nullptr;
    QBuffer device;
    QByteArray bytes;
    QPixmap pixmap_loaded;
    QString logo_path;
};
