#pragma once
#include <QColor>

// The Windows system colours the grid's windows use, as the application palette's roles:
// 5 window (Base), 8 window text (Text), 15 button face (Button), 16 button shadow (Dark),
// 18 button text (ButtonText), 20 button highlight (Light), 21 3D dark shadow (Shadow),
// 23 info text (ToolTipText), 24 info background (ToolTipBase). Any other index is black.
QColor KXSysColor(int index);
