// The small widgets that many windows share, in one include.
#pragma once

#include "widgets/PopupFrame.h"
#include "widgets/VCancelableProgress.h"
#include "widgets/VClickableLabel.h"
#include "widgets/VComboBox.h"
#include "widgets/VElidedButton.h"
#include "widgets/VElidedLabel.h"
#include "widgets/VFlashingToolButton.h"
#include "widgets/VHoldButton.h"
#include "widgets/VLogoLabel.h"
#include "widgets/VPushButton.h"
#include "widgets/VSearch.h"
#include "widgets/combo_box_delegate.h"
#include "widgets/icons.h"
