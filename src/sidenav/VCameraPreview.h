// The small frameless popup of the navigation tree that shows a camera's snapshot
// (or a spinner while it loads) with the camera's name over it.
#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

class QLabel;
class QMovie;
class QVBoxLayout;

class VCameraPreview : public QDialog
{
    Q_OBJECT

public:
    // The popup's fixed size.
    static constexpr int preview_width = 320;
    static constexpr int preview_height = 180;
    static constexpr const char* spinner_path = ":animations/spinner.webp";

    explicit VCameraPreview(QWidget* parent = nullptr);

    // A null pixmap shows the running spinner; any other replaces it, scaled
    // into the popup, and stops the spinner.
    void set_image(const QPixmap& pixmap);
    // The title over the image, sized to its text.
    void setTitle(const QString& text);

    // The image label "img" and the title label "title" (tests read them).
    QLabel* image_label() const { return img; }
    QLabel* title_label() const { return title; }
    QMovie* spinner() const { return movie; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setup_form();

    QVBoxLayout* main_layout = nullptr;
    QLabel* img = nullptr;
    QLabel* title = nullptr;
    QMovie* movie = nullptr;
};
