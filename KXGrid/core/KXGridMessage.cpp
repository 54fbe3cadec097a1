/*
 * Gives the grid's message-box caption by returning the program-wide caption from kx::AppCaption.
 */
#include "KXGridMessage.h"

#include "kx/KxDialogService.h"

QString KXGridMessageCaption() {
    return kx::AppCaption();
}
