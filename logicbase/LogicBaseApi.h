// Export macro of zqHuxLogicBase.dll: every class and function the logic base hands to the host
// and the module libraries carries ZQ_LOGICBASE_API.
#pragma once

#if defined(ZQ_LOGICBASE_EXPORTS)
#define ZQ_LOGICBASE_API __declspec(dllexport)
#else
#define ZQ_LOGICBASE_API __declspec(dllimport)
#endif
