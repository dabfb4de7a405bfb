// The updater's MD5 class: the shared MD5 source under the name MD5_CTX.
#pragma once
#define ZQ_MD5_CLASS MD5_CTX
#include "updater/Md5Body.h"
#undef ZQ_MD5_CLASS
#undef ZQ_MD5_DECL
