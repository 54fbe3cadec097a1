#pragma once
// Stand-in for the view's clipboard members until the editing issue lands.
#include "CKXGridEditor.h"

inline void KXPendingCopy(CKXGridEditor&) {}
inline void KXPendingCut(CKXGridEditor&) {}
inline void KXPendingPaste(CKXGridEditor&) {}
