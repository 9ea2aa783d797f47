// Growth benchmark: how the cost of handling a list grows with its length. Each case
// runs at n and at 10 × n entries and prints both times and their ratio: about 10
// for work linear in the entries (the smaller run is the reference), about 100 for
// quadratic work. Cases: the difference of two camera lists (30 000 cameras against
// the same in reverse order), and one analytics event of n face entries or plate
// numbers handed to its module, drawn and listed in its side panel.
#include "common/camera/ident.h"
#include "player/face_recognizer.h"
#include "player/plate_recognizer.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The least time of three runs, in milliseconds.
double best_of_three(const std::function<void()>& run)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void report(const char* name, int n, const std::function<void(int)>& run)
{
    const double small = best_of_three([&] { run(n); });
    const double large = best_of_three([&] { run(10 * n); });
    std::printf("%-16s n=%-6d %9.2f ms   n=%-6d %9.2f ms   growth %.1f\n", name, n, small, 10 * n, large,
                small > 0 ? large / small : 0.0);
}

void camera_difference(int n)
{
    common::camera::ident_list a;
    common::camera::ident_list b;
    for (int i = 0; i < n; ++i) {
        a << common::camera::ident(QStringLiteral("server"), uint(i));
        b.prepend(common::camera::ident(QStringLiteral("server"), uint(i)));
    }
    if (!common::camera::difference(a, b).isEmpty())
        std::printf("unexpected difference\n");
}

// One event of n entries through a module with a side panel, as a live cell does:
// queued, taken by a frame, listed by the refresh.
template <typename Module>
void module_event(int n, const QString& key, const std::function<QJsonObject(int)>& entry)
{
    QWidget parent;
    parent.resize(600, 400);
    Module module;
    module.createWidget(&parent);
    QJsonArray entries;
    for (int i = 0; i < n; ++i)
        entries.append(entry(i));
    module.addEvent(QJsonObject{{"PTS", 0}, {key, entries}});
    cv::Mat frame(360, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    VideoAnalyticsDetector::FrameInfo info;
    info.pts = 1;
    module.processFrame(frame, info);
    module.updateFrame();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::isolate_user_folders();
    report("camera lists", 3000, camera_difference);
    report("face entries", 2000, [](int n) {
        module_event<FaceRecognizer>(n, QStringLiteral("FaceRecognitionEvents"), [](int i) {
            return QJsonObject{{"TrackOnly", 0}, {"Age", i}, {"Face", QJsonArray{1, 1, 5, 5}}};
        });
    });
    report("plate numbers", 2000, [](int n) {
        module_event<PlateRecognizer>(n, QStringLiteral("PlateDetectionEvents"), [](int i) {
            return QJsonObject{{"Number", QStringLiteral("N%1").arg(i)}, {"Plate", QJsonArray{1, 1, 5, 5}}};
        });
    });
    return 0;
}
