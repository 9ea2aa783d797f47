// Every tool tip of the process shown as written: a tool tip that Qt would lay out
// as HTML (a widget's, or an item view's tool tip data under the mouse) is shown as
// plain text instead, unless it is the escaped form utils::plain_tooltip gives. The
// texts of servers reach tool tips in many places; one of them left as it came (a
// name of tables nested thousands deep) would hold the GUI thread for minutes or
// crash Qt's layout. The places still hand over plain tool tips; this is the bound
// behind them.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

namespace widgets {

class plain_tool_tips : public QObject
{
    Q_OBJECT

public:
    // Installed once on the application (later calls do nothing).
    static void install();
    // Whether text is shown as Qt would lay it out as HTML, and is more than the
    // escaped paragraphs and line breaks of a plain text.
    static bool needs_escaping(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace widgets
