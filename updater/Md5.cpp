/*
 * Gives the updater its single set of MD5_CTX method definitions.
 */
#include "updater/Md5.h"

#define ZQ_MD5_CLASS MD5_CTX
#include "updater/Md5Body.inl"
#undef ZQ_MD5_CLASS
