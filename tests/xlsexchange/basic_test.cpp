/*
 * Smoke test: one workbook is initialised with Initia and freed with Fini, with no cell work in
 * between.
 */
#include "KxXlsRW.h"
#include <gtest/gtest.h>
TEST(XlsSmoke, Placeholder) { Initia(1); Fini(); }
