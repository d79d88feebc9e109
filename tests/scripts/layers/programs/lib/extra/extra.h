/*
 * Declares extra(), and CoreKit.h passes it on to its own includers.
 */
#pragma once
int extra();
