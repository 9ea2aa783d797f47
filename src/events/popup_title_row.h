#pragma once

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace events {

// The top row of a popup: a spacer of up to 24 px, the centred time stamp (never
// cut: it takes the spacer's room when it needs it) and the 24 × 24 close button ("top_layout", "timestamp", "close_btn"). The widgets belong to the
// popup; the returned layout is added to the popup's own.
QHBoxLayout* popup_title_row(QLabel* timestamp, QToolButton* close_btn);

} // namespace events
