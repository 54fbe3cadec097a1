#pragma once
#include <QString>

// The caption of every message box of the grid: the title of the program it runs in, which the
// program sets at start-up (kx::SetAppCaption).
QString KXGridMessageCaption();
