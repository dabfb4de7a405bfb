// MD5_CTX_WYX: the MD5 digest of RFC 1321 as a class, exported by the logic base. The source is
// the updater's (updater/Md5Body.h), compiled here under this name with the export attribute.
#pragma once

#ifdef _WIN32
#include "logicbase/LogicBaseApi.h"
#endif
#ifndef ZQ_LOGICBASE_API
#define ZQ_LOGICBASE_API   // the native tree links these classes into its tests directly
#endif

#define ZQ_MD5_CLASS MD5_CTX_WYX
#define ZQ_MD5_DECL ZQ_LOGICBASE_API
#include "updater/Md5Body.h"
#undef ZQ_MD5_CLASS
#undef ZQ_MD5_DECL
