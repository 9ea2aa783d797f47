// The window in which an archive bookmark is added or its comment changed: the
// camera, the bookmarked moment (fixed when editing) and a comment of at most 255
// characters, checked while typing and again at Save.
#pragma once

#include "common/camera/ident.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class VDateEdit;
class VTimeEdit;

namespace utils {
class clock;
}

namespace archive {

// What the bookmark window opens with.
struct bookmark_data {
    common::camera::ident camera;
    QDateTime time;  // the bookmarked moment, at whatever UTC offset the caller gives
    QString comment; // empty for a new bookmark
};

} // namespace archive

class VArchiveBookmarkDialog : public QDialog
{
    Q_OBJECT

public:
    // Comments longer than this are refused.
    static constexpr int max_comment_length = 255;

    // edit: only the comment may change. clock: where "now" comes from for the
    // time check and the date field's calendar (nullptr: the system clock).
    VArchiveBookmarkDialog(const archive::bookmark_data& data, bool edit, QWidget* parent = nullptr,
                           utils::clock* clock = nullptr);

    QString comment() const;
    // The date and time of the fields at the UTC offset of the time it opened with.
    QDateTime date_time() const;
    // The chosen moment is not later than the camera server's current moment (the
    // local one when the server is not known).
    bool is_time_valid() const;

public slots:
    // Saves (Accepted) only a valid comment and time; otherwise a box says why and
    // the window stays open.
    void accept() override;

private:
    bool check_comment();
    bool check_time();

    const archive::bookmark_data data;
    const bool edit;
    const int utc_offset;
    utils::clock* const clock;
    QLineEdit* camera = nullptr;
    VDateEdit* date = nullptr;
    VTimeEdit* time = nullptr;
    QPlainTextEdit* commentary = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
