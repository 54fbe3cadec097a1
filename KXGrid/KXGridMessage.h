#pragma once
#include <QString>

// The caption of every message box of the grid: the application's title, which the program
// sets at start-up (QGuiApplication::applicationDisplayName()).
QString KXGridMessageCaption();
