/*
 * Declares base() for the headers in face/detail and for top.cpp.
 */
#pragma once
int base();
