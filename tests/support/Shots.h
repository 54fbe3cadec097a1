#pragma once
// Pictures of windows for review by eye.
class QWidget;

namespace kxtest {

// Grabs w (the test fails when that gives nothing) and, with KX_SHOT_DIR set, saves the picture
// as <KX_SHOT_DIR>/<name>.png.
void SaveShot(QWidget& w, const char* name);

} // namespace kxtest
