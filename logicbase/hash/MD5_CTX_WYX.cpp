/*
 * Generates the MD5 member definitions under the name MD5_CTX_WYX from Md5Body.inl.
 */
#include "logicbase/hash/MD5_CTX_WYX.h"

#define ZQ_MD5_CLASS MD5_CTX_WYX
#include "updater/Md5Body.inl"
#undef ZQ_MD5_CLASS
